// What the "Check your inbox" card makes of pasted text: the deep link or its
// code at once, and the e-mail's web link through its page on the backend
// (and only the backend's).

#include "app/backend/pasted_sign_in.h"

#include <gtest/gtest.h>

#include "app/backend/magic_link.h"
#include "app/backend/online.h"
#include "local_backend_fixture.h"
#include "support/testsupport.h"

namespace tv {
namespace {

TEST(PastedClaimCode, LinksAndBareCodes) {
  const struct {
    const char* text;
    std::optional<std::string> code;
  } cases[] = {
      {"tessarvolde://auth/callback?claim_code=cc_abc123", "cc_abc123"},
      {"  tessarvolde://auth/callback?claim_code=a%2Fb \n", "a/b"},
      {"cc_0123456789abcdef", "cc_0123456789abcdef"},
      {" cc_0123456789abcdef\n", "cc_0123456789abcdef"},
      {"short", std::nullopt},
      {"has spaces in it", std::nullopt},
      {"tessarvolde://social-connected?username=x", std::nullopt},
      {"tessarvolde://auth/callback?claim_code=", std::nullopt},
      {"https://example.org/auth/magic/ml_1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pasted_claim_code(c.text), c.code) << c.text;
}

TEST(IsBackendPage, OnlyTheBackendsOwnOrigin) {
  setenv("TESSARVOLDE_BACKEND_URL", "http://127.0.0.1:8787", 1);
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8787/auth/magic/ml_1", true},
      {" http://127.0.0.1:8787/auth/magic/ml_1 ", true},
      {"http://127.0.0.1:87870/auth/magic/ml_1", false},
      {"http://127.0.0.1:8787.evil.example/x", false},
      {"http://127.0.0.1:8787@evil.example/x", false},
      {"http://127.0.0.1:8787", false},
      {"https://127.0.0.1:8787/x", false},
      {"file:///etc/passwd", false},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(is_backend_page(text), expected) << text;
  unsetenv("TESSARVOLDE_BACKEND_URL");
}

TEST(ClaimCodeFromPage, TheEmailsLinkLeadsToItsCode) {
  testsupport::TempHome home;
  backend_test::LocalBackend backend;
  ONLINE = true;
  ASSERT_TRUE(request_magic_link("ana@example.com").ok());
  const auto links = backend.magic_links();
  ASSERT_EQ(links.size(), 1u);
  auto code = claim_code_from_page(links[0]["url"].get<std::string>());
  ASSERT_TRUE(code.ok()) << code.error().chain();
  EXPECT_EQ(*code, links[0]["claim_code"].get<std::string>());
  EXPECT_EQ(sign_in_deep_link(*code), links[0]["deep_link"].get<std::string>());

  EXPECT_EQ(claim_code_from_page("http://10.0.0.1/auth/magic/x").error().message(), "not a sign-in link");
  EXPECT_EQ(claim_code_from_page(backend.url() + "/auth/magic/ml_unknown").error().message(), "no sign-in code in that page");
}

}  // namespace
}  // namespace tv
