#include <string>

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
  req.path = "/echoes/x";
  EXPECT_EQ(routes.handle(req).status, 404);
  req.path = "/boom/x";
  EXPECT_EQ(routes.handle(req).status, 500);
}

TEST(UrlArguments, OnlyArgumentsWithASchemeAreUrls) {
  EXPECT_EQ(urls_in_arguments({"--automation", "tessarvolde://auth?claim_code=a", "file.mp4", "C:x",
                               "1ab:c", "TESSARVOLDE://x", "a+b.c-d:y"}),
            (std::vector<std::string>{"tessarvolde://auth?claim_code=a", "C:x", "TESSARVOLDE://x",
                                      "a+b.c-d:y"}));
}

TEST(UrlHandler, TheDesktopEntryNamesThisExecutableQuoted) {
  testsupport::TempHome home;
  std::string entry = url_handler_entry("/opt/my apps/te$st\"s");
  EXPECT_NE(entry.find("Exec=\"/opt/my apps/te\\\\$st\\\\\"s\" %u"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/tessarvolde;"), std::string::npos);
  auto first = install_url_handler("/usr/bin/tessarvolde");
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(*first);
  auto again = install_url_handler("/usr/bin/tessarvolde");
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again);
  EXPECT_EQ(testsupport::read_text(home.path() / ".local/share/applications/tessarvolde.desktop"),
            url_handler_entry("/usr/bin/tessarvolde"));
}

class PageAssetsTest : public PageTest {
 protected:
  void TearDown() override {
    asset_routes().remove("test-files");
    PageTest::TearDown();
  }
  Json fetch(const std::string& path, const std::string& range) {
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
  EXPECT_EQ(fetch("/test-files/missing.txt", ""), (Json{404, 9, "not foun", nullptr}));
  EXPECT_EQ(fetch("/no-route/x", "")[0], Json(404));
}

}  // namespace
}  // namespace tv::desktop::testing
