#pragma once
// Percent-encoding, Base64, UUIDs and small parsers shared by records.

#include <optional>
#include <string>
#include <string_view>

namespace base {

// Percent-encodes every byte except unreserved ones (A-Z a-z 0-9 - . _ ~).
// With `keep`, those characters are also left as they are (e.g. "/").
std::string percent_encode(std::string_view s, std::string_view keep = {});
// Decodes %XX sequences ('+' stays '+'); malformed escapes stay as they are.
std::string percent_decode(std::string_view s);
// Query-string form: also turns '+' into ' '.
std::string form_decode(std::string_view s);
// A URL fit for a log line: its query and fragment, where tokens travel, each
// replaced by "?…" / "#…".
std::string url_for_log(std::string_view url);

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

// A random version-4 UUID, lower-case and hyphenated (36 characters).
std::string uuid_v4();
// Lower-case hyphenated 36-character UUID text (any version).
bool is_uuid_lower(std::string_view s);
// Any-case hyphenated UUID text.
bool is_uuid(std::string_view s);

// Whole-string integer parsers (no sign for unsigned, no spaces, no junk).
std::optional<long long> parse_int(std::string_view s);
std::optional<unsigned long long> parse_uint(std::string_view s);
std::optional<double> parse_double(std::string_view s);

// Lower-case hex of bytes.
std::string to_hex(std::string_view bytes);

// SHA-256 of bytes, lower-case hex.
std::string sha256_hex(std::string_view bytes);

}  // namespace base
