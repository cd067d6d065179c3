#include "app/backend/device_identity.h"

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "support/testsupport.h"

namespace tv {
namespace {

TEST(MachineId, FirstLineTrimmed) {
  EXPECT_EQ(parse_machine_id("3d1219c7c4c5404aaa1f6d2a48adfda4\n"),
            "3d1219c7c4c5404aaa1f6d2a48adfda4");
  EXPECT_EQ(parse_machine_id("  abc  \nsecond\n"), "abc");
  EXPECT_EQ(parse_machine_id(""), std::nullopt);
  EXPECT_EQ(parse_machine_id(" \n"), std::nullopt);
}

TEST(HardwareUuid, StableSaltedAndNeverTheRawId) {
  const std::string id = "3d1219c7c4c5404aaa1f6d2a48adfda4";
  std::string uuid = hardware_uuid_from_machine_id(id);
  EXPECT_EQ(uuid, hardware_uuid_from_machine_id(id));
  EXPECT_NE(uuid, hardware_uuid_from_machine_id("3d1219c7c4c5404aaa1f6d2a48adfda5"));
  EXPECT_TRUE(base::is_uuid_lower(uuid)) << uuid;
  EXPECT_EQ(uuid[14], '8');
  EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos);
  std::string hex_only;
  for (char c : uuid)
    if (c != '-') hex_only.push_back(c);
  EXPECT_EQ(hex_only.find(id.substr(0, 8)), std::string::npos);
}

TEST(PrettyHostname, ReadsMachineInfo) {
  struct Case {
    const char* text;
    std::optional<std::string> name;
  } cases[] = {
      {"PRETTY_HOSTNAME=\"Ana's Laptop\"\n", "Ana's Laptop"},
      {"# comment\nICON_NAME=computer\nPRETTY_HOSTNAME=Desk\n", "Desk"},
      {"PRETTY_HOSTNAME='  Spaced  '\n", "Spaced"},
      {"PRETTY_HOSTNAME=\"say \\\"hi\\\"\"\n", "say \"hi\""},
      {"PRETTY_HOSTNAME=\"\"\n", std::nullopt},
      {"CHASSIS=laptop\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_pretty_hostname(c.text), c.name) << c.text;
}

TEST(OsRelease, PrettyNameElseNameAndVersion) {
  struct Case {
    const char* text;
    std::optional<std::string> name;
  } cases[] = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"NAME=Fedora\nVERSION_ID=40\n", "Fedora 40"},
      {"NAME=\"Arch Linux\"\n", "Arch Linux"},
      {"ID=x\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_os_release_name(c.text), c.name) << c.text;
}

TEST(OsDescription, CombinesWhatIsKnown) {
  EXPECT_EQ(os_description("Debian GNU/Linux 12 (bookworm)", "Linux 6.1.0"),
            "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0)");
  EXPECT_EQ(os_description("Debian", ""), "Debian");
  EXPECT_EQ(os_description("", "Linux 6.1.0"), "Linux 6.1.0");
  EXPECT_EQ(os_description("", ""), "Linux");
}

TEST(HardwareUuidLoad, FirstExistingFileDecides) {
  testsupport::TempDir dir;
  auto missing = dir.path() / "missing";
  auto blank = dir.path() / "blank";
  auto good = dir.path() / "good";
  testsupport::write_text(blank, "\n");
  testsupport::write_text(good, "abc\n");

  EXPECT_EQ(*load_hardware_uuid({missing, good}), hardware_uuid_from_machine_id("abc"));
  auto empty = load_hardware_uuid({blank, good});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message(), "machine id not found in " + blank.string());
  auto none = load_hardware_uuid({missing});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), "could not read machine id");
  EXPECT_FALSE(none.error().causes().empty());
}

TEST(HardwareUuidCellTest, KeepsTheFirstSuccessAndRetriesAfterAFailure) {
  HardwareUuidCell cell;
  int loads = 0;
  auto failing = [&]() -> base::Result<std::string> {
    ++loads;
    return base::Error("unreadable");
  };
  auto working = [&]() -> base::Result<std::string> {
    ++loads;
    return std::string("uuid-1");
  };
  EXPECT_FALSE(cell.get(failing).ok());
  EXPECT_EQ(*cell.get(working), "uuid-1");
  EXPECT_EQ(*cell.get(failing), "uuid-1");  // the source failing later changes nothing
  EXPECT_EQ(loads, 2);
}

TEST(ComputerName, NeverEmpty) {
  EXPECT_FALSE(read_computer_name().empty());
  EXPECT_FALSE(read_os_description().empty());
}

}  // namespace
}  // namespace tv
