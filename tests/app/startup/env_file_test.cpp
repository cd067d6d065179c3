/*
 * Tests reading a .env file in two stages: the parser turns text into ordered name and value
 * pairs, and the loader finds a file from the working directory upwards and puts its values into
 * the environment. Both the directory and the environment belong to the whole process, so the
 * fixture restores the one and clears its variables in the other.
 */
#include "app/startup/env_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "support/testsupport.h"

namespace tv {
namespace {

using Vars = std::vector<std::pair<std::string, std::string>>;

TEST(EnvFileTest, ParsesTheUsualForms) {
  struct Case {
    const char* text;
    Vars expected;
  };
  // A # starts a comment only at the start of a line or after a space, so the URL keeps #frag.
  // Single quotes keep backslashes and $ as they are; double quotes resolve \n, \" and \$. Nothing
  // is expanded or run. An unclosed quote costs only its own line, so B=2 is still read.
  const Case cases[] = {
      {"A=1\nB = two \n", {{"A", "1"}, {"B", "two"}}},
      {"export KEY=value\n", {{"KEY", "value"}}},
      {"# comment\n\n  # indented comment\nX=y # trailing\n", {{"X", "y"}}},
      {"URL=http://h/a#frag\n", {{"URL", "http://h/a#frag"}}},
      {"S='single $HOME `x` \\n'\n", {{"S", "single $HOME `x` \\n"}}},
      {"D=\"line\\nnext \\\"q\\\" \\$HOME\"\n", {{"D", "line\nnext \"q\" $HOME"}}},
      {"Q=\"quoted\" # comment\n", {{"Q", "quoted"}}},
      {"EMPTY=\nCRLF=yes\r\n", {{"EMPTY", ""}, {"CRLF", "yes"}}},
      // Malformed lines are skipped; the lines around them still count.
      {"A=1\nnot a line\n1BAD=x\nBAD-KEY=x\nU=\"open\nB=2\n", {{"A", "1"}, {"B", "2"}}},
      {"T='closed' junk\nexport\nexport=3\n", {{"export", "3"}}},
      {"CMD=$(rm -rf /)\n", {{"CMD", "$(rm -rf /)"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_env_text(c.text), c.expected) << c.text;
}

class EnvLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::create_directories(dir_.path() / "a" / "b");
    // Two levels down, so that a file can be placed in the working directory or in either parent.
    std::filesystem::current_path(dir_.path() / "a" / "b");
    for (const char* k : {"TV_ENV_T1", "TV_ENV_T2", "TV_ENV_T3"}) ::unsetenv(k);
  }
  void TearDown() override {
    // Leaves the temporary directory before dir_ is destroyed, as the members go after TearDown.
    std::filesystem::current_path(old_cwd_);
    for (const char* k : {"TV_ENV_T1", "TV_ENV_T2", "TV_ENV_T3"}) ::unsetenv(k);
  }
  // Tells an unset variable from an empty one, and avoids building a string from a null pointer.
  std::string env(const char* k) {
    const char* v = std::getenv(k);
    return v ? v : "<unset>";
  }
  testsupport::TempDir dir_;
  std::filesystem::path old_cwd_;
};

TEST_F(EnvLoadTest, NearestParentFileSetsOnlyMissingVariables) {
  testsupport::write_text(dir_.path() / ".env", "TV_ENV_T1=far\n");
  testsupport::write_text(dir_.path() / "a" / ".env", "TV_ENV_T1=near\nTV_ENV_T2=kept? no\n");
  ::setenv("TV_ENV_T2", "already", 1);
  // The result counts variables set: T1 comes from the nearer file, while T2 already had a value
  // and is not counted.
  EXPECT_EQ(load_env_file(), 1);
  EXPECT_EQ(env("TV_ENV_T1"), "near");
  EXPECT_EQ(env("TV_ENV_T2"), "already");
}

TEST_F(EnvLoadTest, UnusableFilesAreIgnoredSilently) {
  const auto file = dir_.path() / "a" / "b" / ".env";
  testsupport::DiagCapture diag;
  // Binary, not UTF-8, too large, a folder named .env, unreadable.
  const std::string binary("TV_ENV_T1=x\n\0\x01", 14);
  testsupport::write_text(file, binary);
  EXPECT_EQ(load_env_file(), 0);
  testsupport::write_text(file, "TV_ENV_T1=\xff\xfe\n");
  EXPECT_EQ(load_env_file(), 0);
  // The padding is a valid comment, so the size alone rules the file out: 12 bytes over the limit.
  testsupport::write_text(file, "TV_ENV_T1=x\n" + std::string(kMaxEnvFileBytes, '#'));
  EXPECT_EQ(load_env_file(), 0);
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  EXPECT_EQ(load_env_file(), 0);
  std::filesystem::remove(file);
  // Root can read a file whatever its permissions, so this case would fail there.
  if (::geteuid() != 0) {
    testsupport::write_text(file, "TV_ENV_T1=x\n");
    std::filesystem::permissions(file, std::filesystem::perms::none);
    EXPECT_EQ(load_env_file(), 0);
  }
  EXPECT_EQ(env("TV_ENV_T1"), "<unset>");
  EXPECT_TRUE(diag.lines().empty());
}

}  // namespace
}  // namespace tv
