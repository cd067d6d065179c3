/*
 * Checks the local HTTP server that hands media files to the page's player, and the addresses
 * pointing to it. A request has to carry the token in its path, name a route the server was given
 * and use the expected Host; otherwise it gets a 404. Requests that pass go to the same kind of
 * route table as the page's own, including byte ranges. The second test switches the process-wide
 * server on and off and watches how addresses change.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "desktop/asset_routes.h"
#include "desktop/media_loopback.h"
#include "support/testsupport.h"

namespace tv::desktop::testing {
namespace {

struct Case {
  const char* name;
  std::string target;  // after the port
  httplib::Headers headers;
  int status;
  std::string body;
  std::string content_range;
};

TEST(MediaLoopbackServer, ServesOnlyTheGivenRoutesUnderItsTokenWithRanges) {
  testsupport::TempDir dir;
  std::string bytes;
  // Long enough for ranges far into the file, with letters that repeat every 26 bytes so that a
  // shifted range shows.
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>('a' + i % 26);
  testsupport::write_text(dir.path() / "a b.m4a", bytes);
  AssetRoutes routes;
  auto serve_file = [&dir](const AssetRequest& r) {
    std::string name = r.path.substr(r.path.rfind('/') + 1);
    // The name is compared in its encoded form, so the handler must receive the path undecoded,
    // and it maps that name to the file with the space.
    if (name == "a%20b.m4a") return AssetResponse::of_file(dir.path() / "a b.m4a", r, "audio/mp4");
    return AssetResponse::error(404, "not found");
  };
  routes.add("audios", serve_file);
  routes.add("videos", serve_file);

  // Both routes are in the table, but the server is told of "audios" only. The "videos" case below
  // would find the same file if that list were ignored.
  MediaLoopback server(routes, {"audios"});
  ASSERT_FALSE(server.base().empty());
  const std::string base = server.base();  // http://127.0.0.1:{port}/{token}
  // Cutting at the last slash leaves scheme, host and port for the client, and the token with its
  // leading slash as the prefix of each valid target.
  const std::string origin = base.substr(0, base.rfind('/'));
  const std::string token_path = base.substr(origin.size());
  httplib::Client client(origin);

  // Both ends of a range are included, so 262140 to 262149 is ten bytes. An open range runs to the
  // last byte, 299999.
  const Case cases[] = {
      {"whole file", token_path + "/audios/a%20b.m4a", {}, 200, bytes, ""},
      {"a range far into the file", token_path + "/audios/a%20b.m4a", {{"Range", "bytes=262140-262149"}},
       206, bytes.substr(262140, 10), "bytes 262140-262149/300000"},
      {"an open range", token_path + "/audios/a%20b.m4a", {{"Range", "bytes=299998-"}}, 206,
       bytes.substr(299998), "bytes 299998-299999/300000"},
      {"the route's own 404", token_path + "/audios/missing.m4a", {}, 404, "", ""},
      {"a route not played by media", token_path + "/videos/a%20b.m4a", {}, 404, "", ""},
      {"no token", "/audios/a%20b.m4a", {}, 404, "", ""},
      {"another token", "/00000000000000000000000000000000/audios/a%20b.m4a", {}, 404, "", ""},
      {"another Host (a rebound name)", token_path + "/audios/a%20b.m4a", {{"Host", "evil.example"}}, 404,
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = client.Get(c.target, c.headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    // For refused requests only the status counts; the empty body and range in those rows are not
    // compared.
    if (c.status >= 300) continue;
    EXPECT_EQ(res->body, c.body);
    EXPECT_EQ(res->get_header_value("Content-Type"), "audio/mp4");
    EXPECT_EQ(res->get_header_value("Content-Range"), c.content_range);
    EXPECT_EQ(res->get_header_value("Accept-Ranges"), "bytes");
  }
}

TEST(MediaLoopbackServer, AddressesAreOnLoopbackOnlyWhileServed) {
  // Headless hosts never start the server: their pages keep the scheme's path.
  EXPECT_EQ(media_address("/audios/a%20b.m4a"), "/audios/a%20b.m4a");
  // From here on the same path turns into a full address on the local server. The state belongs to
  // the process, so it has to be ended again before other tests run.
  serve_media_on_loopback({"audios"});
  EXPECT_TRUE(media_address("/audios/a%20b.m4a").starts_with("http://127.0.0.1:"));
  // A page that ended its server leaves none behind for the pages after it.
  end_media_on_loopback();
  EXPECT_EQ(media_address("/audios/a%20b.m4a"), "/audios/a%20b.m4a");
  // Ending once more with no server running has to be harmless.
  end_media_on_loopback();
}

}  // namespace
}  // namespace tv::desktop::testing
