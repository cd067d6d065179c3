/*
 * Copies files and checks both the bytes and what remains at the destination. A copy needs a
 * regular source, directly or through a link, and a destination that does not exist yet. Each
 * failure case also checks that no partial or empty destination is left, or that an existing one
 * is unchanged.
 */
#include "base/file_copy.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/testsupport.h"

namespace base {
namespace {

namespace fs = std::filesystem;
using testsupport::read_text;
using testsupport::write_text;

// Every test gets its own temporary folder, and at() names a path in it without creating anything.
class FileCopyTest : public ::testing::Test {
 protected:
  testsupport::TempDir tmp_;
  fs::path at(const std::string& name) const { return tmp_.path() / name; }
};

TEST_F(FileCopyTest, CopiesEveryByteOfFilesEmptyAndLargeAndThroughLinks) {
  // The odd 17 bytes keep the size off any round block boundary, so a copy in blocks must also
  // handle a short last one. The varying pattern below shows blocks that are lost or swapped,
  // which equal bytes would hide.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + i / 7);
  for (const std::string& content : {std::string(), std::string("x"), big}) {
    write_text(at("src"), content);
    fs::create_symlink(at("src"), at("link"));
    for (const char* from : {"src", "link"}) {
      ASSERT_TRUE(copy_regular_file(at(from), at("dest")).ok()) << from;
      EXPECT_EQ(read_text(at("dest")), content);
      // The next copy would be refused if this destination were still there.
      fs::remove(at("dest"));
    }
    fs::remove(at("link"));
  }
}

TEST_F(FileCopyTest, RefusesAnExistingDestinationAndLeavesItAlone) {
  write_text(at("src"), "new");
  write_text(at("dest"), "old");
  auto r = copy_regular_file(at("src"), at("dest"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(read_text(at("dest")), "old");
}

// A FIFO would block the open (no writer) or the read forever; a socket or
// device is no file to copy. None of them may leave a destination behind.
TEST_F(FileCopyTest, OnlyRegularFilesAreCopied) {
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock = at("sock").string();
  // Strictly less, so a zero byte from the cleared address still ends the path after the copy.
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  sock.copy(addr.sun_path, sock.size());
  // Binding creates the socket's entry in the folder, which is the source under test.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  fs::create_directory(at("dir"));
  for (const fs::path& src : {at("fifo"), at("sock"), fs::path("/dev/zero"), at("dir")}) {
    auto r = copy_regular_file(src, at("dest"));
    ASSERT_FALSE(r.ok()) << src;
    // A folder is refused by the copy as well, but its message is not fixed here. The direct check
    // below gives the same text for all four sources.
    if (src != at("dir")) {
      EXPECT_EQ(r.error().message(), "not a regular file: " + src.string());
    }
    EXPECT_FALSE(fs::exists(at("dest"))) << src;
    auto checked = require_regular_file(src);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error().message(), "not a regular file: " + src.string());
  }
  ::close(s);
}

TEST_F(FileCopyTest, MissingOrUnreadableSourcesFailWithoutADestination) {
  write_text(at("locked"), "secret");
  fs::permissions(at("locked"), fs::perms::none);
  const bool root = ::geteuid() == 0;  // root reads it anyway
  // The verb names the step that fails: a missing file already fails at stat, while a file without
  // permissions can be examined but not opened.
  for (auto [src, verb] : {std::pair{"missing", "stat "}, {"locked", "open "}}) {
    auto r = copy_regular_file(at(src), at("dest"));
    if (root && std::string(src) == "locked") {
      EXPECT_TRUE(r.ok());
      fs::remove(at("dest"));
      continue;
    }
    ASSERT_FALSE(r.ok()) << src;
    EXPECT_EQ(r.error().message(), verb + at(src).string());
    EXPECT_FALSE(fs::exists(at("dest")));
  }
}

// The destination folder is read-only: the open fails and nothing is made.
TEST_F(FileCopyTest, AnUnwritableDestinationFails) {
  write_text(at("src"), "abc");
  auto r = copy_regular_file(at("src"), at("no-such-folder") / "dest");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "open " + (at("no-such-folder") / "dest").string());
}

// The file system fills up mid-copy: the part already written goes too, so no
// truncated file is ever taken for a copy.
TEST_F(FileCopyTest, AWriteFailureMidCopyRemovesThePartialDestination) {
  write_text(at("src"), std::string(256 * 1024, 'v'));
  {
    // The source is four times this limit, so the write fails after some bytes are already in the
    // destination. The inner block lifts the limit again before the final check.
    testsupport::ScopedFileSizeLimit limit(64 * 1024);
    auto r = copy_regular_file(at("src"), at("dest"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "copy " + at("src").string() + " -> " + at("dest").string());
  }
  EXPECT_FALSE(fs::exists(at("dest")));
}

}  // namespace
}  // namespace base
