#pragma once
// The composer's rules on plain text and times: the quoted post's id, the
// account labels, the counter, the When row's default and hint, and the time
// string a scheduled post is sent with. All in process and in the C locale,
// in the zone the process runs in (TZ), so tests pin the zone and the clock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/social/x_client.h"
#include "app/social/zernio_client.h"

namespace tv {

// The id of the quoted X post: digits alone, or the digits right after the
// first "/status/" of an address (a query after them is ignored); none when
// the trimmed input is empty or has no such digits.
std::optional<std::string> tweet_id_from_quote(std::string_view quote);

// "X · {name} (@{handle})": the name is x_name, else x_username; the handle
// loses its leading @ characters.
std::string x_account_option_label(const XAccount& account);
// "{Platform} · {displayName} (@{username})", with TikTok, YouTube and
// LinkedIn spelled as their owners do and any other platform as received.
std::string zernio_account_option_label(const ZernioAccount& account);

// "{n} characters", n counting Unicode scalar values as typed.
std::string character_counter(std::string_view text);

// The epoch second a datetime-local value names in the local zone:
// YYYY-MM-DDTHH:MM when exactly 16 bytes, else YYYY-MM-DDTHH:MM:SS; none
// when the value does not match the format whole.
std::optional<std::int64_t> parse_local_datetime(std::string_view value);

// The hint under the time for a target `target` seconds against `now`.
std::string relative_label_text(std::int64_t target, std::int64_t now);
// The hint for a datetime-local value, none when it is blank or unreadable.
std::optional<std::string> relative_label(std::string_view schedule_at, std::int64_t now);

// The When row's default: the local time one minute after `now`, as
// YYYY-MM-DDTHH:MM.
std::string default_schedule_at(std::int64_t now);

// What the backend is sent for a datetime-local value: the value (":00"
// appended to the 16-byte form) and the zone's offset in force at that local
// time, so a post across a change of offset lands at the time chosen. A time
// that does not exist (clocks put forward) takes the offset before the
// change; a time that happens twice, its first occurrence. A value that names
// no time takes the offset in force at `now`.
std::string scheduled_time_string(std::string_view schedule_at, std::int64_t now);

// The page script that puts a reopened draft's text into the text area and
// lets the field report it; the text travels as a string literal, so nothing
// in it can run.
std::string textarea_writer_script(std::string_view text);

}  // namespace tv
