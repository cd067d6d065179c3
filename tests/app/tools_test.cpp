#include "app/tools.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

class ToolsTest : public ::testing::Test {
 protected:
  ToolsTest() { ::unsetenv("TV_TEST_TOOL"); }
  ~ToolsTest() override { ::unsetenv("TV_TEST_TOOL"); }
  testsupport::TempHome home_;
};

TEST_F(ToolsTest, LookupOrder) {
  // Nothing anywhere: the bare name, for a search-path lookup.
  EXPECT_EQ(resolve_tool("TV_TEST_TOOL", "tv-no-such-tool"), fs::path("tv-no-such-tool"));

  // In the dependencies folder.
  auto deps = dependencies_dir();
  ASSERT_TRUE(deps.has_value());
  EXPECT_EQ(*deps, home_.path() / "Library/Application Support/Tessarvolde/dependencies");
  testsupport::write_text(*deps / "tv-no-such-tool", "");
  EXPECT_EQ(resolve_tool("TV_TEST_TOOL", "tv-no-such-tool"), *deps / "tv-no-such-tool");

  // An empty variable does not count; a set one wins without being checked.
  ::setenv("TV_TEST_TOOL", "", 1);
  EXPECT_EQ(resolve_tool("TV_TEST_TOOL", "tv-no-such-tool"), *deps / "tv-no-such-tool");
  ::setenv("TV_TEST_TOOL", "/nowhere/ffmpeg", 1);
  EXPECT_EQ(resolve_tool("TV_TEST_TOOL", "tv-no-such-tool"), fs::path("/nowhere/ffmpeg"));
}

TEST_F(ToolsTest, ToolBesideTheExecutableComesBeforeDependencies) {
  const fs::path exe_dir = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string own_name = fs::read_symlink("/proc/self/exe").filename().string();
  testsupport::write_text(*dependencies_dir() / own_name, "");
  EXPECT_EQ(resolve_tool("TV_TEST_TOOL", own_name), exe_dir / own_name);
}

}  // namespace
}  // namespace tv
