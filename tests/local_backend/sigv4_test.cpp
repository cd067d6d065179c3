// The request signer against the values AWS publishes: the Signature Version
// 4 test suite (service "service", AKIDEXAMPLE) and the S3 examples of its
// header and query-string signing (examplebucket, AKIAIOSFODNN7EXAMPLE).

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "objects/sigv4.h"

namespace {

using namespace localbackend;

const sigv4::Credentials kSuiteKeys{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"};
const sigv4::Scope kSuiteScope{"20150830", "us-east-1", "service"};
constexpr const char* kSuiteDate = "20150830T123600Z";
constexpr const char* kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

const sigv4::Credentials kS3Keys{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"};
const sigv4::Scope kS3Scope{"20130524", "us-east-1", "s3"};
constexpr const char* kS3Date = "20130524T000000Z";
constexpr const char* kS3Host = "examplebucket.s3.amazonaws.com";

sigv4::Request suite_request(std::string method, std::string path, sigv4::Pairs query,
                             sigv4::Pairs extra_headers = {}, std::string body = {}) {
  sigv4::Pairs headers{{"Host", "example.amazonaws.com"}, {"X-Amz-Date", kSuiteDate}};
  headers.insert(headers.end(), extra_headers.begin(), extra_headers.end());
  return {std::move(method), std::move(path), std::move(query), std::move(headers),
          base::sha256_hex(body)};
}

struct SuiteCase {
  const char* name;
  sigv4::Request request;
  const char* signature;
};

TEST(SigV4, SignsTheTestSuiteRequests) {
  const SuiteCase cases[] = {
      {"get-vanilla", suite_request("GET", "/", {}),
       "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
      {"post-vanilla", suite_request("POST", "/", {}),
       "5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"},
      {"get-vanilla-query-order-key-case",
       suite_request("GET", "/", {{"Param2", "value2"}, {"Param1", "value1"}}),
       "b97d918cfa904a5beff61c982a1b6f458b799221646efd99d3219ec94cdf2500"},
      {"post-vanilla-query", suite_request("POST", "/", {{"Param1", "value1"}}),
       "28038455d6de14eafc1f9222cf5aa6f1a96197d7deb8263271d420d138af7f11"},
      {"get-unreserved",
       suite_request("GET",
                     sigv4::encode_path("/-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
                     {}),
       "07ef7494c76fa4850883e2b006601f940f8a34d404d0cfa977f52a65bbf5f24f"},
      {"get-utf8", suite_request("GET", sigv4::encode_path("/\xE1\x88\xB4"), {}),
       "8318018e0b0f223aa2bbf98705b62bb787dc9c0e678f255a891fd03141be5d85"},
      {"get-vanilla-utf8-query", suite_request("GET", "/", {{"\xE1\x88\xB4", "bar"}}),
       "2cdec8eed098649ff3a119c94853b13c643bcf08f8b0a1d91e12c9027818dd04"},
      {"post-header-key-sort", suite_request("POST", "/", {}, {{"My-Header1", "value1"}}),
       "c5410059b04c1ee005303aed430f6e6645f61f4dc9e1461ec8f8916fdf18852c"},
      {"post-header-value-case", suite_request("POST", "/", {}, {{"My-Header1", "VALUE1"}}),
       "cdbc9802e29d2942e5e10b5bccfdd67c5f22c7c4e8ae67b53629efa58b974b7d"},
      {"post-x-www-form-urlencoded",
       suite_request("POST", "/", {}, {{"Content-Type", "application/x-www-form-urlencoded"}},
                     "Param1=value1"),
       "ff11897932ad3f4e8b18135d722051e5ac45fc38421b1da7b9d196a0fe09473a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sigv4::signature(c.request, kSuiteKeys, kSuiteScope, kSuiteDate), c.signature)
        << c.name;
  }
}

TEST(SigV4, GetVanillaStepByStep) {
  const auto request = suite_request("GET", "/", {});
  const std::string canonical = sigv4::canonical_request(request);
  EXPECT_EQ(canonical, std::string("GET\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
                                   "host;x-amz-date\n") + kEmptyHash);
  EXPECT_EQ(sigv4::string_to_sign(kSuiteDate, kSuiteScope, canonical),
            "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
            "bb579772317eb040ac9ed261061d46c1f17a8133879d6129b6e1c25292927e63");
  EXPECT_EQ(sigv4::authorization(request, kSuiteKeys, kSuiteScope, kSuiteDate),
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
            "SignedHeaders=host;x-amz-date, "
            "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31");
}

TEST(SigV4, TrimsHeaderValuesAsTheSuiteDoes) {
  const auto request =
      suite_request("GET", "/", {}, {{"My-Header1", " value1"}, {"My-Header2", " \"a   b   c\""}});
  EXPECT_NE(sigv4::canonical_request(request).find(
                "my-header1:value1\nmy-header2:\"a b c\"\nx-amz-date:"),
            std::string::npos)
      << sigv4::canonical_request(request);
  EXPECT_EQ(sigv4::signed_header_names(request.headers), "host;my-header1;my-header2;x-amz-date");
}

TEST(SigV4, DerivesTheDocumentedSigningKey) {
  EXPECT_EQ(base::to_hex(sigv4::signing_key("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY",
                                            {"20120215", "us-east-1", "iam"})),
            "f4780e2d9f65fa895f9c67b32ce1baf0b0d8a43505a000a1a9e090d414db404d");
}

TEST(SigV4, SignsTheS3HeaderExamples) {
  const std::string put_body = "Welcome to Amazon S3.";
  const struct {
    const char* name;
    sigv4::Request request;
    const char* signature;
  } cases[] = {
      {"GET Object with a range",
       {"GET", "/test.txt", {},
        {{"Host", kS3Host}, {"Range", "bytes=0-9"}, {"x-amz-content-sha256", kEmptyHash},
         {"x-amz-date", kS3Date}},
        kEmptyHash},
       "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
      {"PUT Object",
       {"PUT", sigv4::encode_path("/test$file.text"), {},
        {{"Host", kS3Host}, {"Date", "Fri, 24 May 2013 00:00:00 GMT"},
         {"x-amz-content-sha256", base::sha256_hex(put_body)}, {"x-amz-date", kS3Date},
         {"x-amz-storage-class", "REDUCED_REDUNDANCY"}},
        base::sha256_hex(put_body)},
       "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
      {"GET Bucket lifecycle",
       {"GET", "/", {{"lifecycle", ""}},
        {{"Host", kS3Host}, {"x-amz-content-sha256", kEmptyHash}, {"x-amz-date", kS3Date}},
        kEmptyHash},
       "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
      {"List objects",
       {"GET", "/", {{"max-keys", "2"}, {"prefix", "J"}},
        {{"Host", kS3Host}, {"x-amz-content-sha256", kEmptyHash}, {"x-amz-date", kS3Date}},
        kEmptyHash},
       "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sigv4::signature(c.request, kS3Keys, kS3Scope, kS3Date), c.signature) << c.name;
}

TEST(SigV4, PresignsTheS3QueryExample) {
  sigv4::Request request{"GET", "/test.txt", {}, {{"Host", kS3Host}}, std::string(sigv4::kUnsignedPayload)};
  sigv4::presign(request, kS3Keys, kS3Scope, kS3Date, 86400);
  ASSERT_FALSE(request.query.empty());
  EXPECT_EQ(request.query.back().first, "X-Amz-Signature");
  EXPECT_EQ(request.query.back().second,
            "aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
  request.query.pop_back();
  EXPECT_EQ(sigv4::canonical_query(request.query),
            "X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2F"
            "us-east-1%2Fs3%2Faws4_request&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&"
            "X-Amz-SignedHeaders=host");
}

TEST(SigV4, FormatsTheTimestamp) {
  EXPECT_EQ(sigv4::amz_date(1440938160), kSuiteDate);
  EXPECT_EQ(sigv4::amz_date(1369353600), kS3Date);
}

}  // namespace
