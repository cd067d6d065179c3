/*
 * Checks how the signed-in session is saved to and loaded from tessarvolde-session.json under a
 * temporary home. save_session writes all five fields in a fixed order, and load_session returns a
 * session only if the file parses and both tokens are strings. The later tests look at the file
 * system, since the file holds tokens: the saved file, and any damaged one kept aside, must be
 * readable by their owner alone.
 */
#include "app/session.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/workspaces.h"
#include "support/testsupport.h"

namespace tv {
namespace {

using testsupport::read_text;
using testsupport::write_text;

class SessionTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const {
    return home_.path() / "Library/Application Support/Tessarvolde/tessarvolde-session.json";
  }
  testsupport::TempHome home_;
};

TEST_F(SessionTest, RoundTripWritesEveryKeyInFieldOrder) {
  // The last field is left unset to show that it is written as null and loads back as unset.
  const Session s{"dev-token", "ref-token", "a@b.c", "2030-01-01T00:00:00Z", std::nullopt};
  ASSERT_TRUE(save_session(s).ok());
  EXPECT_EQ(read_text(file()),
            "{\n  \"device_token\": \"dev-token\",\n  \"refresh_token\": \"ref-token\",\n"
            "  \"email\": \"a@b.c\",\n  \"device_token_expires_at\": \"2030-01-01T00:00:00Z\",\n"
            "  \"refresh_token_expires_at\": null\n}");
  EXPECT_EQ(load_session(), s);
}

// Key order does not matter, unknown keys are ignored and optional fields may be null. A repeated
// key, a value of the wrong type or text after the object refuses the whole file, though trailing
// spaces are accepted.
TEST_F(SessionTest, AcceptedAndRefusedFiles) {
  struct Case {
    const char* text;
    bool loads;
  } cases[] = {
      {R"({"refresh_token": "r", "device_token": "d"})", true},
      {R"({"device_token": "d", "refresh_token": "r", "email": null, "extra": {"x": 1}})", true},
      {R"({"device_token": "d"})", false},
      {R"({"device_token": 5, "refresh_token": "r"})", false},
      {R"({"device_token": "d", "refresh_token": "r", "email": 3})", false},
      {R"({"device_token": "d", "device_token": "e", "refresh_token": "r"})", false},
      {R"({"device_token": "d", "refresh_token": "r"} x)", false},
      {R"({"device_token": "d", "refresh_token": "r"}   )", true},
      {R"(["d", "r"])", false},
      {"", false},
      {R"({"device_token": "d", "refresh_token": )", false},
  };
  for (const auto& c : cases) {
    write_text(file(), c.text);
    EXPECT_EQ(load_session().has_value(), c.loads) << c.text;
  }
  // A missing file also means no session. The lambda captures nothing, so it builds the path from
  // HOME, which must point to the temporary home.
  EXPECT_FALSE([] {
    std::filesystem::remove(std::filesystem::path(std::getenv("HOME")) /
                            "Library/Application Support/Tessarvolde/tessarvolde-session.json");
    return load_session().has_value();
  }());
}

TEST_F(SessionTest, MinimalFileSavesBackWithNullsAndDropsUnknownKeys) {
  write_text(file(), R"({"device_token": "d", "refresh_token": "r", "extra": 1})");
  auto s = load_session();
  ASSERT_TRUE(s.has_value());
  // Stops being absent only if the file names an email; the save below then writes null for it.
  EXPECT_FALSE(s->email.has_value());
  ASSERT_TRUE(save_session(*s).ok());
  EXPECT_EQ(read_text(file()),
            "{\n  \"device_token\": \"d\",\n  \"refresh_token\": \"r\",\n  \"email\": null,\n"
            "  \"device_token_expires_at\": null,\n  \"refresh_token_expires_at\": null\n}");
}

TEST_F(SessionTest, SavedFileIsOwnerOnlyEvenWhenItWasWider) {
  write_text(file(), R"({"device_token": "old", "refresh_token": "r"})");
  // Makes the existing file readable by everyone, so a save that kept the old mode would fail the
  // check.
  std::filesystem::permissions(file(), std::filesystem::perms(0644));
  ASSERT_TRUE(save_session(Session{"d", "r", {}, {}, {}}).ok());
  // The word struct is needed because the function stat hides the type of the same name.
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // The mask removes the file type bits and leaves the permissions, which must be read and write
  // for the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SessionTest, DamagedSessionIsKeptAsideOwnerOnly) {
  // The closing brace is missing, so the file is damaged JSON that still contains a token.
  write_text(file(), R"({"device_token": "secret")");
  std::filesystem::permissions(file(), std::filesystem::perms(0600));
  ASSERT_TRUE(save_session(Session{"d", "r", {}, {}, {}}).ok());
  int kept = 0;
  for (auto& e : std::filesystem::directory_iterator(file().parent_path())) {
    if (e.path().filename().string().rfind(".tessarvolde-session.json.damaged-", 0) != 0) continue;
    ++kept;
    struct stat st {};
    ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // Also catches the case where no copy was found and the checks in the loop never ran.
  EXPECT_EQ(kept, 1);
}

}  // namespace
}  // namespace tv
