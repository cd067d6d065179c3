// The team backend's settings file in the application-support folder: what
// its lines say, and how it stands between the environment and the built-in
// origin, for the backend address and the team CA alike.

#include "app/backend/backend_settings.h"

#include <gtest/gtest.h>

#include "app/backend/backend_url.h"
#include "app/backend/local_backend_fixture.h"
#include "app/backend/team_ca.h"
#include "app/startup/backend_settings_report.h"
#include "base/fs.h"
#include "base/log.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// The text mixes what the parser must put up with: a comment, an empty line, CRLF and LF endings,
// spaces around the name and the value, and a space inside a path. The address loses its trailing
// slash, so that an endpoint such as /api/devices/claim can be appended without doubling it.
TEST(BackendSettings, LinesTakenAndLinesLeftOut) {
  const auto kept = parse_backend_settings(
      "# the team's backend\r\n"
      "\n"
      "  TESSARVOLDE_BACKEND_URL = https://192.0.2.10:8787/  \r\n"
      "TESSARVOLDE_CA_FILE=/home/ana/team ca.pem\n");
  EXPECT_EQ(kept.backend_url, "https://192.0.2.10:8787");
  EXPECT_EQ(kept.ca_file, fs::path("/home/ana/team ca.pem"));
  EXPECT_TRUE(kept.problems.empty());

  const struct {
    const char* line;
    const char* problem;
  } left_out[] = {
      {"TESSARVOLDE_BACKEND_URL", "line 1: not NAME=value"},
      {"TESSARVOLDE_BACKEND_URL=ftp://192.0.2.10", "line 1: TESSARVOLDE_BACKEND_URL must be"},
      {"TESSARVOLDE_BACKEND_URL=https://192.0.2.10:8787/api", "line 1: TESSARVOLDE_BACKEND_URL must be"},
      {"TESSARVOLDE_BACKEND_URL=\"https://192.0.2.10\"", "line 1: TESSARVOLDE_BACKEND_URL must be"},
      {"TESSARVOLDE_BACKEND_URL=https://", "line 1: TESSARVOLDE_BACKEND_URL must be"},
      {"TESSARVOLDE_CA_FILE=ca.pem", "line 1: TESSARVOLDE_CA_FILE must be an absolute path"},
      {"TESSARVOLDE_CA_FILE=/a\x1b[2J.pem", "line 1: the value of TESSARVOLDE_CA_FILE holds a control character"},
      {"TESSARVOLDE_LLM_URL=http://127.0.0.1:1", "line 1: only TESSARVOLDE_BACKEND_URL and"},
  };
  for (const auto& c : left_out) {
    const auto parsed = parse_backend_settings(c.line);
    EXPECT_FALSE(parsed.backend_url) << c.line;
    EXPECT_FALSE(parsed.ca_file) << c.line;
    // Fatal, because the next line indexes problems[0].
    ASSERT_EQ(parsed.problems.size(), 1u) << c.line;
    EXPECT_TRUE(parsed.problems[0].starts_with(c.problem)) << parsed.problems[0];
  }
  // A bad line leaves the good ones around it.
  const auto mixed = parse_backend_settings("garbage\nTESSARVOLDE_BACKEND_URL=http://127.0.0.1:8790\n=\n");
  EXPECT_EQ(mixed.backend_url, "http://127.0.0.1:8790");
  // Good lines count too, so the second bad line is number 3. A lone "=" passes the NAME=value
  // test and is refused for its empty name instead.
  EXPECT_EQ(mixed.problems, (std::vector<std::string>{"line 1: not NAME=value",
                                                      "line 3: only TESSARVOLDE_BACKEND_URL and "
                                                      "TESSARVOLDE_CA_FILE are read here"}));
}

// A temporary home and both variables unset, so that neither the user's own settings file nor the
// shell's environment decides a result.
class BackendSettingsFile : public ::testing::Test {
 protected:
  // A failed ASSERT here returns from this helper only; the test that called it goes on.
  void write(const std::string& text) {
    ASSERT_TRUE(base::atomic_write_mkdirs(*backend_settings_path(), text).ok());
  }
  // The lines the start says.
  std::vector<std::string> report() {
    std::vector<std::string> lines;
    // The sink writes into a local by reference, so the old one must be back before this returns.
    auto old = base::set_diag_sink([&](std::string_view line) { lines.emplace_back(line); });
    report_backend_settings();
    base::set_diag_sink(std::move(old));
    return lines;
  }
  testsupport::TempHome home_;
  backend_test::ScopedEnv env_{{{"TESSARVOLDE_BACKEND_URL", std::nullopt}, {"TESSARVOLDE_CA_FILE", std::nullopt}}};
};

TEST_F(BackendSettingsFile, TheEnvironmentWinsOverTheFileWhichWinsOverTheBuiltInOrigin) {
  // Read while no file exists yet, which makes it the fallback that the unusable files below are
  // compared with.
  const std::string built_in = backend_base_url();
  EXPECT_EQ(backend_settings_path(), home_.path() / "Library/Application Support/Tessarvolde/backend-settings.txt");
  write("TESSARVOLDE_BACKEND_URL=https://192.0.2.10:8787\nTESSARVOLDE_CA_FILE=/srv/team/ca.pem\n");
  EXPECT_EQ(backend_base_url(), "https://192.0.2.10:8787");
  EXPECT_EQ(backend_endpoint("/api/devices/claim"), "https://192.0.2.10:8787/api/devices/claim");
  EXPECT_EQ(team_ca_file(), fs::path("/srv/team/ca.pem"));
  {
    // The inner scope ends the override, so the loop after it sees the file alone again.
    backend_test::ScopedEnv env(
        {{"TESSARVOLDE_BACKEND_URL", "http://127.0.0.1:8790"}, {"TESSARVOLDE_CA_FILE", "/etc/team.pem"}});
    EXPECT_EQ(backend_base_url(), "http://127.0.0.1:8790");
    EXPECT_EQ(team_ca_file(), fs::path("/etc/team.pem"));
  }
  // A file that is not text, or too large to be this one, counts for nothing.
  for (const std::string& unusable :
       {std::string("TESSARVOLDE_BACKEND_URL=https://192.0.2.10:8787\n\0", 50),
        std::string(64 * 1024, '#')}) {
    // The first text holds a valid line, so the whole file is refused and not just its end. Its
    // length of 50 is 47 characters, the newline, the written NUL and the literal's own
    // terminator; without a length the string would stop at the first NUL. The second is one long
    // comment by its content, so only its size can be the reason.
    write(unusable);
    EXPECT_EQ(backend_base_url(), built_in);
    EXPECT_FALSE(team_ca_file());
    EXPECT_EQ(report().size(), 1u);
  }
}

TEST_F(BackendSettingsFile, TheStartSaysWhatWasLeftOutAndATeamCaThatCannotBeUsed) {
  // A missing file is normal and gives no line.
  EXPECT_TRUE(report().empty());
  const fs::path ca = home_.path() / "ca.pem";
  // The address lacks a scheme and is refused by the parser. The CA path is absolute, so the
  // parser keeps it, and only the later look at the file finds that it does not exist.
  write("TESSARVOLDE_BACKEND_URL=192.0.2.10\nTESSARVOLDE_CA_FILE=" + ca.string() + "\n");
  const std::string file = backend_settings_path()->string();
  EXPECT_EQ(report(), (std::vector<std::string>{
                          "[backend] " + file + " line 1: TESSARVOLDE_BACKEND_URL must be an http:// or "
                                                "https:// address without a path: left out",
                          "[backend] TESSARVOLDE_CA_FILE (in backend-settings.txt) names " + ca.string() +
                              ", which cannot be read: No such file or directory"}));
  // Once the file can be read, the check goes on to its content.
  testsupport::write_text(ca, "not a certificate\n");
  EXPECT_EQ(team_ca_problem(), "TESSARVOLDE_CA_FILE (in backend-settings.txt) names " + ca.string() +
                                   ", which holds no PEM certificate");
  // The variable wins over the file, which still names ca.pem, and the message then drops "(in
  // backend-settings.txt)" so that it points to the right source.
  backend_test::ScopedEnv env({{"TESSARVOLDE_CA_FILE", (home_.path() / "missing.pem").string()}});
  EXPECT_EQ(team_ca_problem(), "TESSARVOLDE_CA_FILE names " + (home_.path() / "missing.pem").string() +
                                   ", which cannot be read: No such file or directory");
}

}  // namespace
}  // namespace tv
