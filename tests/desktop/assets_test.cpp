/*
 * Checks how the desktop program answers the page's requests and how links of its own scheme reach
 * it. Requests go through a route table that picks a handler by the first path segment, first
 * called directly and at the end by a real page's fetch. Links depend on a desktop entry installed
 * into a temporary home, whose text is checked first and which the desktop's own openers then have
 * to follow. In that last check a small script takes the program's place and reports its arguments
 * through a FIFO, which has to be open for reading before the opener starts.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/process.h"
#include "desktop/app.h"
#include "desktop/asset_routes.h"
#include "desktop/url_handler.h"
#include "page_fixture.h"
#include "support/testsupport.h"

namespace tv::desktop::testing {
namespace {

using base::json::Json;

TEST(AssetRoutesTable, RoutesByFirstSegmentAndContainsHandlerFailures) {
  AssetRoutes routes;
  routes.add("echo", [](const AssetRequest& r) {
    return AssetResponse::of_bytes(r.method + " " + r.path, "text/plain");
  });
  routes.add("boom", [](const AssetRequest&) -> AssetResponse { throw std::runtime_error("bad"); });
  AssetRequest req{"GET", "/echo/a/b", {}};
  EXPECT_EQ(routes.handle(req).bytes, "GET /echo/a/b");
  // "echoes" begins with the name of a route but is another segment, so a plain prefix match would
  // wrongly answer here.
  req.path = "/echoes/x";
  EXPECT_EQ(routes.handle(req).status, 404);
  req.path = "/boom/x";
  // The exception stops at the table and turns into a status; it does not travel on to the caller.
  EXPECT_EQ(routes.handle(req).status, 500);
}

TEST(UrlArguments, OnlyArgumentsWithASchemeAreUrls) {
  // A scheme is a letter followed by letters, digits, plus, minus or dots up to the colon. So
  // "1ab:c" fails on its first character, "file.mp4" has no colon, and "C:x" passes as a scheme of
  // one letter.
  EXPECT_EQ(urls_in_arguments({"--automation", "tessarvolde://auth?claim_code=a", "file.mp4", "C:x",
                               "1ab:c", "TESSARVOLDE://x", "a+b.c-d:y"}),
            (std::vector<std::string>{"tessarvolde://auth?claim_code=a", "C:x", "TESSARVOLDE://x",
                                      "a+b.c-d:y"}));
}

TEST(UrlHandler, TheDesktopEntryNamesThisExecutableQuoted) {
  testsupport::TempHome home;
  std::string entry = url_handler_entry("/opt/my apps/te$st\"s");
  // Two layers of escaping meet here. Inside the quotes the dollar sign and the quote each need a
  // backslash, and the entry file's own string rules then double that backslash, so each of the
  // two ends up behind two backslashes in the file.
  EXPECT_NE(entry.find("Exec=\"/opt/my apps/te\\\\$st\\\\\"s\" %u"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/tessarvolde;"), std::string::npos);
  auto first = install_url_handler("/usr/bin/tessarvolde");
  ASSERT_TRUE(first.ok());
  // The result tells whether anything was changed: true for the first install, false for the
  // repeat with the same path.
  EXPECT_TRUE(*first);
  auto again = install_url_handler("/usr/bin/tessarvolde");
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again);
  EXPECT_EQ(testsupport::read_text(home.path() / ".local/share/applications/tessarvolde.desktop"),
            url_handler_entry("/usr/bin/tessarvolde"));
  // The icon it names lies where the desktop looks for the user's icons.
  EXPECT_NE(entry.find("\nIcon=tessarvolde\n"), std::string::npos);
  const std::string icon = testsupport::read_text(
      home.path() / ".local/share/icons/hicolor/scalable/apps/tessarvolde.svg");
  EXPECT_EQ(icon.rfind("<svg", 0), 0u);
}

TEST(UrlHandler, TheExecLineQuotesOnlyPathsThatNeedIt) {
  // A percent sign is doubled because a single one starts a field code such as %u. One backslash
  // in a path becomes four, two for the quoting and two for the file's string rules. Tab and
  // newline are written as escapes, so the path cannot break the Exec line in two.
  const std::pair<std::string, std::string> cases[] = {
      {"/usr/bin/tessarvolde", "Exec=/usr/bin/tessarvolde %u"},
      {"/opt/tv-1.2_x+y,z@h:1/t", "Exec=/opt/tv-1.2_x+y,z@h:1/t %u"},
      {"/home/zoë/bin/t", "Exec=/home/zoë/bin/t %u"},
      {"/opt/100%/t", "Exec=/opt/100%%/t %u"},
      {"/opt/a b/t", "Exec=\"/opt/a b/t\" %u"},
      {"/opt/it's (copy)/t", "Exec=\"/opt/it's (copy)/t\" %u"},
      {"/opt/a\\b/t", "Exec=\"/opt/a\\\\\\\\b/t\" %u"},
      {"/opt/~x;y&z/t", "Exec=\"/opt/~x;y&z/t\" %u"},
      {"/opt/a\tb\nc/t", "Exec=\"/opt/a\\tb\\nc/t\" %u"},
  };
  for (const auto& [path, line] : cases) {
    const std::string entry = url_handler_entry(path);
    // The newlines on both sides make this a match of the whole line, so stray text before or
    // after the command fails too.
    EXPECT_NE(entry.find("\n" + line + "\n"), std::string::npos) << path << "\n" << entry;
  }
}

// A stand-in for the application that writes its arguments into `fifo`.
fs::path link_receiver(const fs::path& dir, const fs::path& fifo) {
  fs::create_directories(dir);
  const fs::path program = dir / "tessarvolde";
  // Each argument goes on a line of its own. A link that arrives whole gives exactly one line,
  // while one split in two, or an extra argument, gives more.
  testsupport::write_text(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + fifo.string() + "'\n");
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

// Reads what the receiver writes into the FIFO. Open before the opener runs:
// the receiver's write waits for a reader, and xdg-open waits for the receiver.
class Receipt {
 public:
  // Without O_NONBLOCK, opening a FIFO for reading waits until someone opens it for writing, and
  // the opener that leads to that writer has not been started yet.
  explicit Receipt(const fs::path& fifo)
      : fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~Receipt() {
    if (fd_ >= 0) ::close(fd_);
  }
  Receipt(const Receipt&) = delete;
  Receipt& operator=(const Receipt&) = delete;

  // Everything written, once the receiver is done (what came within 20 s).
  std::string text() {
    std::string got;
    char buf[256];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      // The 20 seconds apply to each wait, not to the whole text. They keep the test from hanging
      // when the link never reaches the receiver.
      if (fd_ < 0 || ::poll(&p, 1, 20'000) != 1) break;
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      // A read of 0 means the writer has closed its end, so the text is complete.
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int fd_;
};

// The desktop's openers, under a bare environment (no desktop session, so
// xdg-open takes its generic path), open a link with the installed entry.
TEST(UrlHandler, XdgOpenAndGioOpenHandTheLinkToTheInstalledProgram) {
  testsupport::TempHome home;
  const fs::path fifo = home.path() / "handed-over";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The ampersand and the %20 would give away a shell that splits the link or a step that decodes
  // it, since the text must arrive unchanged.
  const std::string link = "tessarvolde://auth?claim_code=c1&x=a%20b";
  // This is the front of each command line: `env -i` drops the inherited environment, sets these
  // three variables and runs what is appended. HOME makes the openers find the entry in the
  // temporary home and not the user's own.
  const std::vector<std::string> bare_env = {"env", "-i", "HOME=" + home.path().string(),
                                             "PATH=/usr/bin:/bin", "DISPLAY=:0"};
  struct Case {
    const char* opener;
    const char* folder;
  };
  // A path with a space reaches xdg-open through a link without one.
  for (const Case& c : {Case{"xdg-open", "apps"}, Case{"xdg-open", "my apps"},
                        Case{"gio", "my apps (2)"}, Case{"gio", "apps"}}) {
    const fs::path program = link_receiver(home.path() / c.folder, fifo);
    ASSERT_TRUE(install_url_handler(program).ok());
    const std::string entry =
        testsupport::read_text(home.path() / ".local/share/applications/tessarvolde.desktop");
    // For "apps" the entry names the program itself, for "my apps" the fixed path under the home.
    // The last case returns to a plain folder, so an install has to replace an entry of the other
    // kind.
    const fs::path named = std::string(c.folder).find(' ') == std::string::npos
                               ? program
                               : home.path() / ".local/share/tessarvolde/bin/tessarvolde";
    EXPECT_NE(entry.find("\nExec=" + named.string() + " %u\n"), std::string::npos) << entry;
    // The default for the scheme, as install_url_handler asks for in the background.
    base::RunOptions make_default;
    make_default.argv = bare_env;
    make_default.argv.insert(make_default.argv.end(), {"xdg-mime", "default", "tessarvolde.desktop",
                                                       "x-scheme-handler/tessarvolde"});
    ASSERT_TRUE(base::run(make_default)->success());

    base::RunOptions open;
    open.argv = bare_env;
    if (std::string(c.opener) == "gio")
      open.argv.insert(open.argv.end(), {"gio", "open", link});
    else
      open.argv.insert(open.argv.end(), {"xdg-open", link});
    open.timeout = std::chrono::seconds(30);
    // Created anew for each case and closed at the end of the round. What the receiver wrote waits
    // in the FIFO until it is read after the opener has ended.
    Receipt receipt(fifo);
    auto opened = base::run(open);
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened->success()) << c.opener << ": " << opened->err;
    EXPECT_EQ(receipt.text(), link + "\n") << c.opener;
  }
}

class PageAssetsTest : public PageTest {
 protected:
  void TearDown() override {
    // The route table is shared by the whole process. A handler left in it would point later tests
    // at a folder that is already deleted.
    asset_routes().remove("test-files");
    PageTest::TearDown();
  }
  Json fetch(const std::string& path, const std::string& range) {
    // The answer comes later than this script's return, so it is parked in `window.__r` and polled
    // below. Setting it to null first keeps an earlier answer from being taken for this one, and
    // the closing 0 gives the script a plain value to return instead of a promise.
    js("window.__r = null; fetch('tv://app" + path +
       "', {headers: " + (range.empty() ? std::string("{}") : "{Range: '" + range + "'}") +
       "}).then(r => r.text().then(t => { window.__r = [r.status, t.length, t.slice(0, 8), "
       "r.headers.get('content-range')]; }), e => { window.__r = ['error', String(e)]; }); 0");
    Json r;
    wait_for([&] {
      r = js("window.__r");
      return !r.is_null();
    });
    return r;
  }
};

TEST_F(PageAssetsTest, FilesStreamToThePageWithRanges) {
  testsupport::TempDir dir;
  std::string body;
  // The letter follows from the offset, so a wrong range shows in the text: 299998 leaves 10 when
  // divided by 26, which is "k", and the last two bytes are "kl".
  for (int i = 0; i < 300'000; ++i) body += static_cast<char>('a' + i % 26);
  testsupport::write_text(dir.path() / "big.txt", body);
  fs::path root = dir.path();
  asset_routes().add("test-files", [root](const AssetRequest& r) {
    return AssetResponse::of_file(root / r.path.substr(std::string("/test-files/").size()), r,
                                  "text/plain");
  });
  EXPECT_EQ(fetch("/test-files/big.txt", ""), (Json{200, 300000, "abcdefgh", nullptr}));
  EXPECT_EQ(fetch("/test-files/big.txt", "bytes=2-5"), (Json{206, 4, "cdef", "bytes 2-5/300000"}));
  EXPECT_EQ(fetch("/test-files/big.txt", "bytes=299998-"),
            (Json{206, 2, "kl", "bytes 299998-299999/300000"}));
  // The body "not found" has 9 characters, of which the fetch helper returns the first 8.
  EXPECT_EQ(fetch("/test-files/missing.txt", ""), (Json{404, 9, "not foun", nullptr}));
  EXPECT_EQ(fetch("/no-route/x", "")[0], Json(404));
}

}  // namespace
}  // namespace tv::desktop::testing
