/*
 * Checks the JSON array files under local-logs: how rows are appended and stamped, and what
 * happens to damaged files and to logs left at the older top-level place. Rows go in through
 * append_log_event, append_local_log or record_deletion_audit, and the tests then compare the
 * file's text or its parsed rows. A temporary home and a fixed clock make the output exact, and
 * DiagCapture collects the messages reported on the way.
 */
#include "app/local_logs.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/clock.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;
using testsupport::read_text;
using testsupport::write_text;

// 2025-03-05T07:04:09Z
constexpr std::int64_t kNowMs = 1'741'158'249'000;

class LocalLogsTest : public ::testing::Test {
 protected:
  // The clock is shared by the whole process, so the destructor has to unset it before clock_ goes
  // away.
  LocalLogsTest() { base::set_clock(&clock_); }
  ~LocalLogsTest() override { base::set_clock(nullptr); }
  fs::path support() const { return home_.path() / "Library/Application Support/Tessarvolde"; }
  fs::path logs() const { return support() / "local-logs"; }
  Json rows(const fs::path& p) const { return Json::parse(read_text(p)); }

  testsupport::TempHome home_;
  base::FakeClock clock_{kNowMs};
};

TEST_F(LocalLogsTest, FirstAppendCreatesFolderAndOneRowArray) {
  Json row = {{"kind", "llm"}};
  append_log_event(row);
  // The exact text fixes the format: two-space indentation, no newline at the end, and a timestamp
  // added to the row.
  EXPECT_EQ(read_text(logs() / "logs.json"),
            "[\n  {\n    \"kind\": \"llm\",\n    \"timestamp\": \"2025-03-05T07:04:09Z\"\n  }\n]");
}

// Only an object without a timestamp gets one. A given timestamp is kept, and arrays and strings
// are stored as they are.
TEST_F(LocalLogsTest, TimestampRules) {
  const fs::path file = logs() / "logs.json";
  append_local_log(file, Json{{"timestamp", "given"}});
  append_local_log(file, Json::array({1, 2}));
  append_local_log(file, Json("text"));
  // This is 5000 seconds before 1970; the stamp stops at the epoch instead of going below it.
  clock_.set_unix_ms(-5'000'000);
  append_local_log(file, Json::object());
  const Json r = rows(file);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0], (Json{{"timestamp", "given"}}));
  EXPECT_EQ(r[1], Json::array({1, 2}));
  EXPECT_EQ(r[2], Json("text"));
  EXPECT_EQ(r[3], (Json{{"timestamp", "1970-01-01T00:00:00Z"}}));
}

TEST_F(LocalLogsTest, AuditRowKeysComeOutInByteOrder) {
  testsupport::DiagCapture diag;
  record_deletion_audit("user_delete_video", "", "uuid-1", "gone");
  // The message joins workspace and rel with a slash, so an empty workspace leaves the slash in
  // front.
  EXPECT_TRUE(diag.contains("[audit] user_delete_video: /uuid-1 \u2014 gone"));
  EXPECT_EQ(read_text(logs() / "deletion-audit.json"),
            "[\n  {\n    \"detail\": \"gone\",\n    \"kind\": \"user_delete_video\",\n"
            "    \"rel\": \"uuid-1\",\n    \"timestamp\": \"2025-03-05T07:04:09Z\",\n"
            "    \"workspace\": \"\"\n  }\n]");
}

TEST_F(LocalLogsTest, DamagedLogIsKeptAsideAndReplaced) {
  struct Case {
    const char* text;
    // An empty file counts as a log without rows: nothing is reported and no copy is kept.
    bool reports;
  } cases[] = {{"{}", true}, {"[1, ", true}, {"", false}};
  for (const auto& c : cases) {
    // Clears the copies kept by the previous case, which would otherwise be counted again below.
    fs::remove_all(logs());
    write_text(logs() / "logs.json", c.text);
    testsupport::DiagCapture diag;
    append_log_event(Json{{"k", 1}});
    EXPECT_EQ(rows(logs() / "logs.json").size(), 1u) << c.text;
    EXPECT_EQ(
        diag.contains("[logs] corrupt " + (logs() / "logs.json").string() + " (starting fresh): "),
        c.reports)
        << c.text;
    int kept = 0;
    for (auto& e : fs::directory_iterator(logs()))
      if (e.path().filename().string().rfind(".logs.json.damaged-", 0) == 0) {
        ++kept;
        // The copy holds the damaged text unchanged, so its rows could still be recovered by hand.
        EXPECT_EQ(read_text(e.path()), c.text);
      }
    EXPECT_EQ(kept, c.reports ? 1 : 0) << c.text;
  }
}

TEST_F(LocalLogsTest, OlderTopLevelLogIsMovedThenAppended) {
  write_text(support() / "logs.json", "[\"A\"]");
  append_log_event(Json("B"));
  EXPECT_FALSE(fs::exists(support() / "logs.json"));
  EXPECT_EQ(rows(logs() / "logs.json"), Json::array({"A", "B"}));
}

TEST_F(LocalLogsTest, OlderLogIsMergedAfterNewerRows) {
  write_text(support() / "logs.json", "[\"A\", \"B\"]");
  write_text(logs() / "logs.json", "[\"C\"]");
  append_log_event(Json("D"));
  EXPECT_FALSE(fs::exists(support() / "logs.json"));
  // The older rows A and B go behind C, which was already in the newer file, and the appended D
  // comes last.
  EXPECT_EQ(rows(logs() / "logs.json"), Json::array({"C", "A", "B", "D"}));

  // None of these has rows to merge: an empty array, an object and plain garbage. The older file
  // still goes away, and the newer one keeps its exact bytes.
  for (const char* older : {"[]", "{\"x\": 1}", "garbage"}) {
    write_text(support() / "logs.json", older);
    write_text(logs() / "logs.json", "[\"C\"]");
    // Asking for the path is enough to trigger the move; no append is needed.
    EXPECT_EQ(local_log_path("logs.json"), logs() / "logs.json");
    EXPECT_FALSE(fs::exists(support() / "logs.json")) << older;
    EXPECT_EQ(read_text(logs() / "logs.json"), "[\"C\"]") << older;
  }
}

TEST_F(LocalLogsTest, WithoutHomeRowsAreSkippedNotWrittenToShared) {
  // Copied into a string because the pointer from getenv may not stay valid once the variable is
  // removed.
  const std::string old = std::getenv("HOME");
  ::unsetenv("HOME");
  testsupport::DiagCapture diag;
  append_log_event(Json{{"k", 1}});
  record_deletion_audit("evict", "w", "r", "d");
  // Evaluated while HOME is unset, but checked only after it is restored, so the checks run in the
  // normal environment.
  const bool dir = local_logs_dir().has_value();
  ::setenv("HOME", old.c_str(), 1);
  EXPECT_FALSE(dir);
  EXPECT_TRUE(diag.contains("[logs] no application-support folder"));
  // The audit message is reported even though its row has no file to go to.
  EXPECT_TRUE(diag.contains("[audit] evict: w/r \u2014 d"));
}

}  // namespace
}  // namespace tv
