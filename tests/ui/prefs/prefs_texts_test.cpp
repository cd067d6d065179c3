// The texts and figures the preference tabs compute from plain values.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/disk_usage.h"
#include "ui/prefs/invite_list.h"
#include "ui/prefs/prefs_format.h"
#include "ui/prefs/prefs_state.h"
#include "ui/prefs/social_calls.h"

namespace tv {
namespace {

constexpr std::uint64_t kTextGiB = 1ull << 30;
constexpr std::uint64_t kMiB = 1ull << 20;

TEST(PrefsFormat, StorageSizes) {
  // Units step by 1024, and plain bytes have no decimal. The unit is chosen before rounding:
  // 1048575 is still below 1 MB, so it shows as 1024.0 KB. TB is the largest unit, so the 64-bit
  // maximum, about 2^64 / 2^40, gives 16777216.0 TB.
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1048575, "1024.0 KB"},
      {1048576, "1.0 MB"},
      {1073741824, "1.0 GB"},
      {1099511627776, "1.0 TB"},
      {UINT64_MAX, "16777216.0 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_storage_size(c.bytes), c.text) << c.bytes;
}

TEST(PrefsFormat, RelativeTimes) {
  const std::int64_t now = 1'765'584'000;  // 2025-12-13T00:00:00Z
  // Each pair sits on both sides of a limit: 30 seconds, a minute, an hour, a day, and seven days,
  // where a date takes over. Units are cut, not rounded: 3599 / 60 is 59 min. A moment in the
  // future counts as "just now".
  const struct {
    std::int64_t ago;
    const char* text;
  } cases[] = {
      {29, "just now"},       {30, "30 s ago"},    {59, "59 s ago"},       {60, "1 min ago"},
      {3599, "59 min ago"},   {3600, "1 h ago"},   {86399, "23 h ago"},    {86400, "1 d ago"},
      {604799, "6 d ago"},    {604800, "2025-12-06"}, {-3600, "just now"},
      {now - 946'771'200, "2000-01-02"},  // the date is t's own, zero-padded
  };
  for (const auto& c : cases) EXPECT_EQ(format_relative_time(now - c.ago, now), c.text) << c.ago;
  // Moments no clock reaches still give a text.
  EXPECT_FALSE(format_relative_time(INT64_MIN, now).empty());
  // Far in the future, so it reads like the -3600 case above. For INT64_MIN the difference to now
  // does not fit 64 bits, which is why only some text is asked for there.
  EXPECT_EQ(format_relative_time(INT64_MAX, now), "just now");
}

TEST(DiskUsage, DuOutput) {
  // The first word is a count of 1024-byte blocks. Leading blanks and a single plus are accepted;
  // the whole word must be a number, so "12k" gives 0, as does output with no number. The 64-bit
  // maximum still parses but overflows when multiplied by 1024, so it saturates; one more does not
  // parse at all.
  const struct {
    const char* out;
    std::uint64_t bytes;
  } cases[] = {
      {"12\t/home/a/Library\n", 12 * 1024},
      {"  +7 x", 7 * 1024},
      {"0\t.", 0},
      {"", 0},
      {"\n\t ", 0},
      {"du: cannot read", 0},
      {"-5\t/x", 0},
      {"++5", 0},
      {"12k\t/x", 0},
      {"18446744073709551615\t/x", UINT64_MAX},  // saturates
      {"18446744073709551616\t/x", 0},           // beyond 64 bits
  };
  for (const auto& c : cases) EXPECT_EQ(du_output_bytes(c.out), c.bytes) << c.out;
}

TEST(StorageFigures, Table) {
  // max_gb is the sum of the two usage figures in whole GiB, at least 1, or 256 when both are 0.
  // shown_gb is the quota kept within 1 and max_gb. percent is the first figure over shown_gb: 5
  // of 50 is 10, and 60 of 50 would be 120 but stops at 100. over needs strictly more than
  // shown_gb, so 60 of 60 is not over.
  const struct {
    const char* name;
    DiskUsage usage;
    std::uint32_t quota;
    std::uint32_t max_gb, shown_gb;
    double percent;
    bool over;
  } cases[] = {
      {"nothing measured yet", {0, 0}, 50, 256, 50, 0.0, false},
      {"quota above the disk", {0, 200 * kTextGiB}, 500, 200, 200, 0.0, false},
      {"5 of 50", {5 * kTextGiB, 195 * kTextGiB}, 50, 200, 50, 10.0, false},
      {"60 over 50", {60 * kTextGiB, 140 * kTextGiB}, 50, 200, 50, 100.0, true},
      {"60 at 60 is not over", {60 * kTextGiB, 140 * kTextGiB}, 60, 200, 60, 100.0, false},
      {"a 0 quota shows 1", {0, 10 * kTextGiB}, 0, 10, 1, 0.0, false},
      {"under 2 GiB counts 1", {kTextGiB / 2, kTextGiB}, 50, 1, 1, 50.0, false},
      {"sizes that overflow saturate", {UINT64_MAX, UINT64_MAX}, 50, UINT32_MAX, 50, 100.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StorageFigures f = storage_figures(c.usage, c.quota);
    EXPECT_EQ(f.max_gb, c.max_gb);
    EXPECT_EQ(f.shown_gb, c.shown_gb);
    EXPECT_DOUBLE_EQ(f.percent, c.percent);
    EXPECT_EQ(f.over, c.over);
  }
  EXPECT_EQ(initial_disk_quota(std::nullopt), 50u);
  EXPECT_EQ(initial_disk_quota(0), 1u);
  // No disk size is known at this point, so a large quota is kept as it is; storage_figures limits
  // what is shown, as in the 500 on 200 case above.
  EXPECT_EQ(initial_disk_quota(500), 500u);
}

TEST(StorageFigures, SliderValues) {
  EXPECT_EQ(parse_slider_value("42"), 42u);
  EXPECT_EQ(parse_slider_value("+7"), 7u);
  EXPECT_EQ(parse_slider_value("0"), 0u);
  EXPECT_EQ(parse_slider_value("4294967295"), 4294967295u);
  // The whole text must be one number that fits 32 bits: 4294967296 is one too many, and blanks on
  // either side or a second plus spoil it. Refusal is nullopt, which stays distinct from a valid
  // 0.
  for (const char* bad : {"", "+", "-1", "4294967296", "1.5", " 3", "3 ", "abc", "++3"})
    EXPECT_EQ(parse_slider_value(bad), std::nullopt) << bad;
}

// What sync waits for or cannot do is said, not hidden behind "Idle": the
// videos it holds back while they import, and a session the backend refused
// (whatever the phase and message of the failed call).
TEST(SyncTexts, HeldImportsAndARefusedSessionAreSaid) {
  SyncView v;
  v.waiting_for = "Park walk, Left walk";
  EXPECT_EQ(sync_phase_label(v), "Idle \u00b7 waiting for the import of Park walk, Left walk");
  v.phase = SyncPhase::Uploading;
  // waiting_for is still set here; it is added to the Idle label only and does not hide a running
  // transfer.
  EXPECT_EQ(sync_phase_label(v), "Uploading");
  // The view still carries waiting_for and now a failure message too. The expired session must win
  // over both, in either phase.
  for (SyncPhase phase : {SyncPhase::Idle, SyncPhase::Offline}) {
    v.phase = phase;
    v.message = "sync failed: presign 401: device revoked";
    v.session_expired = true;
    EXPECT_EQ(sync_phase_label(v), "Your session expired \u2014 log in again.");
  }
}

TEST(SyncTexts, PhaseLastAndProgress) {
  const std::int64_t now = 1'765'584'000;
  SyncView v;
  EXPECT_EQ(sync_phase_label(v), "Idle");
  EXPECT_EQ(sync_last_text(v, now), "Not synced yet");
  EXPECT_EQ(sync_progress(v), std::nullopt);  // nothing to transfer: no bar
  v.phase = SyncPhase::Pulling;
  EXPECT_EQ(sync_phase_label(v), "Restoring");
  v.phase = SyncPhase::Offline;
  v.message = "backend unreachable";
  EXPECT_EQ(sync_phase_label(v), "Error \u00b7 backend unreachable");
  // Seconds, like `now`: 120 of them make the 2 min below.
  v.last_synced = now - 120;
  EXPECT_EQ(sync_last_text(v, now), "Last synced 2 min ago");

  // The percent stops at 100 when more is done than the total, but the hint keeps the real
  // amounts, 3.0 MB of 2.0 MB. The hint writes 512 MB without a decimal and 3.0 MB with one.
  const struct {
    std::uint64_t done, total;
    const char* hint;
    double percent;
  } cases[] = {
      {512 * kMiB, 2 * kTextGiB, "512 MB of 2.0 GB \u00b7 25%", 25.0},
      {3 * kMiB, 2 * kMiB, "3.0 MB of 2.0 MB \u00b7 100%", 100.0},  // done above total
      {512, 1024, "512 B of 1.0 KB \u00b7 50%", 50.0},
  };
  v.phase = SyncPhase::Uploading;
  for (const auto& c : cases) {
    v.bytes_done = c.done;
    v.bytes_total = c.total;
    auto p = sync_progress(v);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->hint, c.hint);
    EXPECT_DOUBLE_EQ(p->percent, c.percent);
  }
  // Once the sweep is over its bytes are not the library's size: no bar.
  for (SyncPhase idle : {SyncPhase::Idle, SyncPhase::Offline}) {
    // The byte counts of the last case, 512 of 1024, are still in the view, so the missing bar
    // comes from the phase alone.
    v.phase = idle;
    EXPECT_EQ(sync_progress(v), std::nullopt);
  }
}

TEST(InviteList, AddRemoveSend) {
  InviteList l;
  for (const char* blank : {"", "   ", "no-at-sign"}) {
    l.type(blank);
    EXPECT_FALSE(l.can_add()) << blank;
    // add() makes the same check as can_add(), so calling it on refused text leaves both the list
    // and the notice as they were.
    l.add();
    EXPECT_TRUE(l.pending.empty());
    EXPECT_FALSE(l.notice);
  }
  // An at sign is all that the check asks for, so "@" alone is accepted. The next address shows
  // that blanks and tabs around the text are trimmed before it is stored.
  l.type("@");
  l.add();
  l.type("  ana@example.org \t");
  l.add();
  EXPECT_EQ(l.email, "");
  l.type("ana@example.org");
  l.add();  // the same address: not added again, the field still empties
  l.type("Ana@example.org");
  l.add();  // letter case counts
  EXPECT_EQ(l.pending, (std::vector<std::string>{"@", "ana@example.org", "Ana@example.org"}));
  EXPECT_EQ(l.email, "");
  // Positions count from 0, so this takes out the lower-case address and keeps the one with the
  // capital.
  l.remove(1);
  l.remove(7);  // past the end: nothing
  EXPECT_EQ(l.pending, (std::vector<std::string>{"@", "Ana@example.org"}));
  EXPECT_FALSE(l.shows_notice());
  l.send();
  EXPECT_TRUE(l.pending.empty());
  EXPECT_TRUE(l.shows_notice());
  l.type("a");
  EXPECT_FALSE(l.shows_notice());
  // Add then remove without typing between: the notice shows.
  l.add();
  l.type("b@c");
  l.add();
  // "a" was refused for lack of an at sign, so b@c is the only entry. Removing it leaves the list
  // and the field both empty, and that brings the notice up without another send().
  l.remove(0);
  EXPECT_TRUE(l.shows_notice());
}

TEST(SocialTexts, BadgesAndConnectAddress) {
  // Names match exactly, in lower case. "TikTok", the empty name and one not in the list share the
  // globe.
  const struct {
    const char* platform;
    const char* badge;
  } badges[] = {
      {"tiktok", "\U0001F3B5"},    {"reddit", "\U0001F534"},    {"youtube", "\u25B6"},
      {"bluesky", "\U0001F98B"},   {"threads", "\U0001F9F5"},   {"linkedin", "\U0001F4BC"},
      {"facebook", "\U0001F4AC"},  {"instagram", "\U0001F4F7"}, {"pinterest", "\U0001F4CC"},
      {"TikTok", "\U0001F310"},    {"", "\U0001F310"},          {"mastodon", "\U0001F310"},
  };
  for (const auto& b : badges) EXPECT_STREQ(platform_badge(b.platform), b.badge) << b.platform;

  // Each value is percent-encoded before it is joined: a raw & would start another parameter, and
  // a raw + could be read as a space. The space becomes %20, and ü becomes two escapes, one for
  // each of its UTF-8 bytes.
  EXPECT_EQ(connect_url("http://127.0.0.1:5", "instagram", "a+b/c=&d", "ws 1/ü"),
            "http://127.0.0.1:5/connect?platform=instagram&wt=a%2Bb%2Fc%3D%26d&workspace_uuid=ws%201%2F%C3%BC");
  // The log never holds the token.
  const std::string logged = connect_url_for_log("http://h", "x", "secret-token", "w");
  // The token's place is taken by its length, 12 for "secret-token", so the log still shows
  // whether one was there.
  EXPECT_EQ(logged, "http://h/connect?platform=x&wt=<12 bytes>&workspace_uuid=w");
}

}  // namespace
}  // namespace tv
