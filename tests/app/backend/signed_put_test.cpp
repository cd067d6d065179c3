// The headers a reply hands out with a signed upload address, as the PUT
// sends them.

#include "app/backend/signed_put.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

using base::json::Json;

// handed_out_headers reads the reply's headers member and signed_put_header_lines turns the result
// into "Name: value" lines. A missing member is no error and gives no headers. Names are compared
// without regard to case: a handed-out content-type of image/png keeps the caller's image/jpeg
// out, so the type is sent once. In that case If-Match comes first because capitals sort before
// small letters.
TEST(SignedPutHeaders, TheHandedOutOnesGoAsGivenAndTheCallersTypeOnlyWhenTheyNameNone) {
  const struct {
    const char* what;
    Json reply;
    std::string content_type;
    std::vector<std::string> lines;
  } cases[] = {
      {"no member", Json{{"url", "u"}}, "audio/mp4", {"Content-Type: audio/mp4"}},
      {"no member, no type", Json{{"url", "u"}}, "", {}},
      {"the signed condition",
       Json{{"headers", {{"If-None-Match", "*"}}}},
       "audio/mp4",
       {"Content-Type: audio/mp4", "If-None-Match: *"}},
      {"their type, once",
       Json{{"headers", {{"content-type", "image/png"}, {"If-Match", "\"e1\""}}}},
       "image/jpeg",
       {"If-Match: \"e1\"", "content-type: image/png"}},
      {"what the transfer sets, and names that are no token, left out",
       Json{{"headers", {{"Content-Length", "1"}, {"TRANSFER-ENCODING", "chunked"}, {"bad name", "v"},
                         {"x-amz-meta-writer", "w"}, {"", "v"}}}},
       "",
       {"x-amz-meta-writer: w"}},
  };
  for (const auto& c : cases) {
    auto headers = handed_out_headers(c.reply);
    ASSERT_TRUE(headers.ok()) << c.what << ": " << headers.error().chain();
    EXPECT_EQ(signed_put_header_lines(*headers, c.content_type), c.lines) << c.what;
  }
}

TEST(SignedPutHeaders, AMemberThatIsNotAnObjectOfStringsIsAnError) {
  // The four shapes are a bare string, an array, a number as a value and null as a value. Unlike a
  // missing member, each of them must fail the whole read.
  for (const Json& headers : {Json("If-None-Match: *"), Json::array({"a"}), Json{{"If-None-Match", 1}},
                              Json{{"a", nullptr}}}) {
    EXPECT_FALSE(handed_out_headers(Json{{"headers", headers}}).ok()) << headers.dump();
  }
}

}  // namespace
}  // namespace tv
