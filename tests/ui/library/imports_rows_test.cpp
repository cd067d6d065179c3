/*
 * Checks two functions that turn plain values into what the Imports view shows, with no workspace
 * or mounted view. One makes a download's step rows from its fraction and byte counts, the other
 * the name in the finished banner from a path and the library's rows.
 */
#include "ui/library/imports_rows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tv {
namespace {

TEST(ImportsRows, DownloadRow) {
  using R = import_step::Running;
  struct Case {
    const char* name;
    std::optional<double> fraction;
    std::optional<std::uint64_t> done, total;
    ImportStep want;
  };
  // The percent needs a fraction below 1 and a known total: 0.425 shows as 43, while 1.0, or 0.5
  // without a total, shows none. NaN counts as 0.
  const Case cases[] = {
      {"all counters", 0.425, 2048, 4096, {"Downloading \u00b7 2 KB / 4 KB", R{43}}},
      {"complete: no percent", 1.0, 4096, 4096, {"Downloading \u00b7 4 KB / 4 KB", R{}}},
      {"no fraction", std::nullopt, 10, 20, {"Downloading \u00b7 10 B / 20 B", R{}}},
      {"NaN fraction", std::nan(""), 10, 20, {"Downloading \u00b7 10 B / 20 B", R{0}}},
      {"done only", 0.5, 10, std::nullopt, {"Downloading \u00b7 10 B", R{}}},
      {"nothing", std::nullopt, std::nullopt, std::nullopt, {"Downloading", R{}}},
  };
  for (const auto& c : cases) {
    auto steps = download_card_steps(c.fraction, c.done, c.total);
    ASSERT_EQ(steps.size(), 6u) << c.name;
    EXPECT_EQ(steps[0], c.want) << c.name;
    EXPECT_EQ(steps[5], (ImportStep{"Naming clips", import_step::Pending{}})) << c.name;
  }
}

TEST(ImportsRows, BannerName) {
  LibraryVideo row;
  row.path = "/lib/u1/u1.mp4";
  row.title = "Garden <b>tour</b>";
  const std::vector<LibraryVideo> library = {row};
  // The doubled slash still finds the row, so paths are not matched as raw text.
  EXPECT_EQ(finished_banner_name("/lib/u1//u1.mp4", library), "Garden <b>tour</b>");
  EXPECT_EQ(finished_banner_name("/lib/gone/gone.mp4", library), "gone.mp4");
  // A lone 0xE9 byte is not valid UTF-8, so the replacement character stands in for it.
  EXPECT_EQ(finished_banner_name("/lib/x/caf\xe9.mp4", library), "caf\ufffd.mp4");
  EXPECT_EQ(finished_banner_name("/", library), "");
  // The banner's full stop follows the name: no space may come before it.
  const std::pair<const char*, const char*> titles[] = {
      {"Things to know about ", "Things to know about"},
      {" \u00a0Garden\t\n", "Garden"},
      {"   ", "u1.mp4"}};
  // A title that is blank once trimmed gives way to the file name.
  for (const auto& [title, shown] : titles) {
    LibraryVideo spaced = row;
    spaced.title = title;
    EXPECT_EQ(finished_banner_name("/lib/u1/u1.mp4", {spaced}), shown) << '"' << title << '"';
  }
}

}  // namespace
}  // namespace tv
