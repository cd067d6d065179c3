#include "app/record_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using testsupport::read_text;

std::size_t kept_aside(const fs::path& dir) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".damaged-") != std::string::npos) ++n;
  return n;
}

// The record's second save, after whatever happened to the file since the
// first: the file is checked only when it is no longer what was written,
// and a damaged one is still kept aside, even when it has the same size and
// was changed in place (same inode).
TEST(SaveRecordFile, TheSecondSaveChecksOnlyAFileThatIsNoLongerItsOwn) {
  struct Case {
    const char* name;
    const char* on_disk;  // written in place before the second save; null: left alone
    int checks;
    std::size_t aside;
  } cases[] = {
      {"left as written", nullptr, 0, 0},
      {"damaged, same size", "{\"v\":1]", 1, 1},
      {"damaged, shorter", "{", 1, 1},
      {"changed by someone else, sound", "{\"v\":7}", 1, 0},
  };
  for (const auto& c : cases) {
    testsupport::TempHome home;
    const fs::path file = home.path() / "record.json";
    int checks = 0;
    const ReadableCheck readable = [&](std::string_view text) {
      ++checks;
      return is_json_text(text);
    };
    ASSERT_TRUE(save_record_file(file, "{\"v\":1}", readable).ok()) << c.name;
    if (c.on_disk) std::ofstream(file, std::ios::in | std::ios::out | std::ios::trunc) << c.on_disk;
    checks = 0;
    ASSERT_TRUE(save_record_file(file, "{\"v\":2}", readable).ok()) << c.name;
    EXPECT_EQ(checks, c.checks) << c.name;
    EXPECT_EQ(kept_aside(home.path()), c.aside) << c.name;
    EXPECT_EQ(read_text(file), "{\"v\":2}") << c.name;
  }
}

}  // namespace
}  // namespace tv
