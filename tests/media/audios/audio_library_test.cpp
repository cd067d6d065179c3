/*
 * Checks how audio files are recognised, described by a JSON sidecar and listed. Listing works in
 * two steps, a scan that collects rows and a sort by file time, and a file may vanish between
 * them. The tests set file times by hand, since the order and the default import time both depend
 * on them.
 */
#include "media/audios/audio_library.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/workspaces.h"
#include "media/library/folders.h"
#include "support/testsupport.h"

namespace tv {
namespace {

using testsupport::write_text;

// Sets access and modification time alike. A failed ASSERT here returns from this helper only; the
// calling test goes on.
void set_mtime(const fs::path& p, std::int64_t secs, long nsecs = 0) {
  const timespec times[2] = {{secs, nsecs}, {secs, nsecs}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

TEST(AudioPathsTest, ElevenExtensionsInAnyCase) {
  for (const char* yes : {"a.mp3", "b.WAV", "c.M4A", "d.aac", "e.Ogg", "f.oga", "g.aif", "h.AIFF",
                          "i.wma", "j.Opus", "k.flac", "song.MP3"})
    EXPECT_TRUE(is_audio_path(yes)) << yes;
  // A name that is only ".mp3" counts as a hidden file without an extension, and only the last
  // extension matters, so "a.mp3.part" is no audio file.
  for (const char* no : {"notes.txt", "song.json", ".mp3", "mp3", "a.mp4", "a.mp3.part"})
    EXPECT_FALSE(is_audio_path(no)) << no;
}

TEST(AudioMetaTest, MissingOrDamagedSidecarsReadAsDefaultsWithTheFileTime) {
  testsupport::TempDir tmp;
  const fs::path song = tmp.path() / "song.mp3";
  write_text(song, "mp3");
  set_mtime(song, 1'650'000'000);
  const AudioMeta fallback{"", "", {}, 1'650'000'000};
  EXPECT_EQ(read_audio_meta(song), fallback);
  // Each text spoils the sidecar in its own way: cut off, a repeated key, a number given as text,
  // a second value after the first, and a title of 3 MiB. One fault discards the whole sidecar,
  // not just the field.
  for (const std::string& text : std::vector<std::string>{"{", R"({"title":"a","title":"b"})", R"({"imported_at":"1"})",
                                 R"({} {})", "{\"title\":\"" + std::string(3 << 20, 't') + "\"}"}) {
    write_text(tmp.path() / "song.json", text);
    EXPECT_EQ(read_audio_meta(song), fallback) << text.substr(0, 30);
  }
  // The unknown key x is ignored, and the missing second field stays empty.
  write_text(tmp.path() / "song.json", R"({"title":"Hi","tags":["a"],"imported_at":5,"x":1})");
  EXPECT_EQ(read_audio_meta(song), (AudioMeta{"Hi", "", {"a"}, 5}));
}

class AudioListingTest : public ::testing::Test {
 protected:
  fs::path at(const std::string& name) const { return tmp_.path() / name; }
  std::vector<std::string> listed() const {
    std::vector<std::string> names;
    for (const auto& row : list_audios_in(tmp_.path())) names.push_back(row.name);
    return names;
  }
  testsupport::TempDir tmp_;
};

TEST_F(AudioListingTest, OnlyAudioFilesNewestFirstEqualTimesByName) {
  for (const char* n : {"b.mp3", "a.wav", "old.flac", "new.Opus", "notes.txt", "b.json"})
    write_text(at(n), n);
  // A folder with an audio name must not be listed.
  fs::create_directory(at("x.mp3"));
  set_mtime(at("b.mp3"), 1000);
  set_mtime(at("a.wav"), 1000);
  set_mtime(at("old.flac"), 999);
  set_mtime(at("new.Opus"), 1000, 5);  // same second, later nanoseconds
  EXPECT_EQ(listed(), (std::vector<std::string>{"new.Opus", "a.wav", "b.mp3", "old.flac"}));
  const auto rows = list_audios_in(tmp_.path());
  EXPECT_EQ(rows[0].path, at("new.Opus"));
  EXPECT_EQ(rows[0].url, "/audios/new.Opus");
}

// Files removed after the scan have no time to read: they sink below every
// file that has one, and keep name order among themselves.
TEST_F(AudioListingTest, FilesGoneBeforeTheSortComeLast) {
  for (const char* n : {"keep.mp3", "z gone.mp3", "y gone.mp3", "older.mp3"}) write_text(at(n), n);
  set_mtime(at("keep.mp3"), 10);
  set_mtime(at("older.mp3"), 5);
  // With times taken during the scan, 20 would place this file above keep.mp3, so the sort has to
  // read them itself.
  set_mtime(at("z gone.mp3"), 20);
  auto rows = scan_audios(tmp_.path());
  fs::remove(at("z gone.mp3"));
  fs::remove(at("y gone.mp3"));
  std::vector<std::string> names;
  for (const auto& r : sort_audios(std::move(rows))) names.push_back(r.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"keep.mp3", "older.mp3", "y gone.mp3", "z gone.mp3"}));
}

TEST_F(AudioListingTest, NamesAreTextAndUrlsAreEncoded) {
  // The byte 0xFF is not valid UTF-8, so the name shows the replacement character, and the URL
  // encodes that shown name rather than the raw byte.
  write_text(at("a \xff \"q\".mp3"), "x");
  const auto rows = list_audios_in(tmp_.path());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "a \xEF\xBF\xBD \"q\".mp3");
  EXPECT_EQ(rows[0].url, "/audios/a%20%EF%BF%BD%20%22q%22.mp3");
}

TEST_F(AudioListingTest, UnreachableFoldersListNothing) {
  EXPECT_TRUE(list_audios_in(at("missing")).empty());
  // A fresh home has no workspace chosen, so there is no library folder to list.
  testsupport::TempHome home;
  EXPECT_TRUE(list_audios().empty());
}

}  // namespace
}  // namespace tv
