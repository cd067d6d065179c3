// The rules a team backend signs in and keys accounts by: which addresses
// sign in, how an address becomes the first part of an object key, and
// what an allow-list lets in.

#include <gtest/gtest.h>

#include "access/account_keys.h"
#include "access/reach.h"
#include "sign_in/allow_list.h"
#include "sign_in/mail_relay.h"

namespace {

using namespace localbackend;

TEST(SignInAddress, SeparatorsAndControlsAreRefused) {
  const struct {
    const char* address;
    bool taken;
  } cases[] = {
      {"ana@team.example", true},     {"ann+tag@team.example", true}, {"o'brien@team.example", true},
      {"ana@team.example/3f1e", false}, {"a\\b@team.example", false},   {"a%2F@team.example", false},
      {"a?b@team.example", false},    {"a#b@team.example", false},     {"a@b@team.example", false},
      {"a b@team.example", false},    {"a\r\nBcc: x@team.example", false}, {"@team.example", false},
      {"ana@", false},                {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_acceptable_sign_in_address(c.address), c.taken) << c.address;
  EXPECT_FALSE(is_acceptable_sign_in_address(std::string(300, 'a') + "@" + std::string(30, 'b')));
}

// Keys of accounts signed in before the escaping stay as they were; an
// address that held a separator gets a folder of its own.
TEST(AccountKeys, OnlySeparatorsAreEscaped) {
  EXPECT_EQ(account_key_part("ana@team.example"), "ana@team.example");
  EXPECT_EQ(account_key_part("ann+tag@team.example"), "ann+tag@team.example");
  EXPECT_EQ(account_key_part("x@team.example/ws"), "x@team.example%2Fws");
  EXPECT_EQ(account_key_part("x%2F@team.example"), "x%252F@team.example");
  EXPECT_EQ(account_key_part(std::string("a\nb\\c", 5)), "a%0Ab%5Cc");
  const std::string ws = "3f1e9a52-6a0c-4b8e-9d2f-2c4b7e1a9d10";
  // The first folder of the one is never a folder inside the other's.
  EXPECT_FALSE((account_key_part("x@team.example/" + ws) + "/w/f")
                   .starts_with(account_key_part("x@team.example") + "/" + ws + "/"));
}

TEST(AllowList, AddressesAndDomainsWithoutCase) {
  auto list = AllowList::parse("# the team\nana@team.example\n\n@Crew.Example  # all of them\nops.example\n");
  ASSERT_TRUE(list.ok()) << list.error().chain();
  const struct {
    const char* address;
    bool allowed;
  } cases[] = {
      {"ana@team.example", true},  {"ANA@Team.Example", true},     {"bo@team.example", false},
      {"bo@crew.example", true},   {"bo@sub.crew.example", false}, {"x@ops.example", true},
      {"x@ops.example.evil", false}, {"crew.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(list->allows(c.address), c.allowed) << c.address;

  for (const char* bad : {"ana@@team.example", "team..example", "a b", "-@"})
    EXPECT_FALSE(AllowList::parse(std::string("ok.example\n") + bad + "\n").ok()) << bad;
  EXPECT_TRUE(AllowList::parse("# nobody\n")->empty());
}

TEST(Reach, OnlyLoopbackPeers) {
  for (const char* peer : {"127.0.0.1", "127.3.2.1", "::1", "::ffff:127.0.0.1"})
    EXPECT_TRUE(local_tools_answer(true, peer)) << peer;
  for (const char* peer : {"192.0.2.2", "::ffff:192.0.2.2", "fd00::2", "", "localhost"})
    EXPECT_FALSE(local_tools_answer(true, peer)) << peer;
  EXPECT_FALSE(local_tools_answer(false, "127.0.0.1"));
}

TEST(MailText, HeadersFromCheckedValuesAndCrlfLines) {
  const MailRelaySettings settings{"smtp://127.0.0.1:25", "tv@team.example", {}, {}, {}};
  const std::string text =
      mail_text(settings, {"ana@team.example", "Your link", "line one\nline two\n"}, 0);
  EXPECT_TRUE(text.starts_with("Date: Thu, 01 Jan 1970 00:00:00 +0000\r\nFrom: <tv@team.example>\r\n"
                               "To: <ana@team.example>\r\nSubject: Your link\r\n"))
      << text;
  EXPECT_TRUE(text.ends_with("\r\n\r\nline one\r\nline two\r\n")) << text;
}

}  // namespace
