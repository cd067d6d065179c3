/*
 * Checks the functions that save a video's date, title and notes and answer with an optional
 * status text instead of an error object. A text reports the outcome, an empty text means the date
 * was already stored, and nullopt means there is nothing to report. Each status is checked
 * together with a fresh read of the record.
 */
#include "media/video_details/info_saves.h"

#include <gtest/gtest.h>

#include "media/library/video_info.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

class InfoSaves : public ::testing::Test {
 protected:
  void SetUp() override {
    video_ = dir_.path() / "v" / "v.mp4";
    VideoInfo info;
    info.uuid = "v";
    info.original_filename = "v.mp4";
    info.title = "Old";
    info.imported_at_unix = 1'700'000'000;
    ASSERT_TRUE(write_video_info(video_, info).ok());
  }
  VideoInfo stored() { return *read_video_info(video_); }
  testsupport::TempDir dir_;
  fs::path video_;
};

TEST_F(InfoSaves, DateIsMidnightUtcOrInvalid) {
  struct Case {
    const char* text;
    std::optional<std::string> status;
    std::uint64_t stored;
  };
  // The rows run in order on one record, so the second 2000-02-29 meets the date the first one
  // stored. That value is 11016 days times 86400.
  const Case cases[] = {
      {"2024-13-01", "Invalid date", 1'700'000'000},
      {"", "Invalid date", 1'700'000'000},
      {"1969-12-31", "Invalid date", 1'700'000'000},
      {"9223372036854775807-01-01", "Invalid date", 1'700'000'000},
      {"2000-02-29", "Date saved.", 951'782'400},
      {"2000-02-29", "", 951'782'400},  // unchanged: the status line empties
      {"2023-02-31", "Date saved.", 1'677'801'600},  // rolls into 2023-03-03
  };
  for (const auto& c : cases) {
    EXPECT_EQ(save_info_date(video_, c.text), c.status) << c.text;
    EXPECT_EQ(stored().imported_at_unix, c.stored) << c.text;
  }
  // Other fields written meanwhile stay.
  EXPECT_EQ(stored().title, "Old");
  // With no record the date save gives nullopt, whereas title and notes below answer with a "Save
  // failed: " text.
  EXPECT_EQ(save_info_date(dir_.path() / "none" / "x.mp4", "2000-01-01"), std::nullopt);
}

TEST_F(InfoSaves, TitleAndNotes) {
  // A blank title is ignored and the old one stays; other titles are trimmed.
  EXPECT_EQ(save_info_title(video_, "   "), std::nullopt);
  EXPECT_EQ(stored().title, "Old");
  EXPECT_EQ(save_info_title(video_, "  <b>New</b> "), "Title saved.");
  EXPECT_EQ(stored().title, "<b>New</b>");
  // Notes keep their blanks as typed, but notes of white space alone clear the field.
  EXPECT_EQ(save_info_notes(video_, " keep  spaces "), "Notes saved.");
  EXPECT_EQ(stored().private_notes, " keep  spaces ");
  EXPECT_EQ(save_info_notes(video_, " \n "), "Notes saved.");
  EXPECT_EQ(stored().private_notes, std::nullopt);
  const fs::path missing = dir_.path() / "none" / "x.mp4";
  EXPECT_EQ(save_info_title(missing, "T"), "Save failed: info.json missing for " + missing.string());
  EXPECT_TRUE(save_info_notes(missing, "n").starts_with("Save failed: "));
}

}  // namespace
}  // namespace tv
