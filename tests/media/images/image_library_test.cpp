/*
 * Follows pictures through the image library: recognising them by name, importing them into the
 * workspace, keeping their details in a JSON sidecar and listing a folder as rows. An image, its
 * thumbnail and its sidecar belong together through their shared stem, so the path rules tested
 * first carry the rest. An import writes all three, and a listing puts a row together from
 * whichever of them it finds. Metadata and listing tests build their folders by hand, while import
 * tests need a current workspace in a temporary home.
 */
#include "media/images/image_library.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/workspaces.h"
#include "base/json.h"
#include "media/images/image_files.h"
#include "media/images/image_size.h"
#include "media/library/folders.h"
#include "media/media_fixtures.h"
#include "support/testsupport.h"

namespace tv {
namespace {

using testsupport::read_text;
using testsupport::write_text;

constexpr const char* kWs = "aaaaaaaa-1111-4111-8111-111111111111";

// Sets access and modification time alike to a whole second, so a time read back can be compared
// exactly.
void set_mtime(const fs::path& p, std::int64_t secs) {
  const timespec times[2] = {{secs, 0}, {secs, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

// Just the last extension counts, in upper or lower case. A leading dot starts a hidden name and
// not an extension, so .png has none; tiff is accepted but tif is not.
TEST(ImagePathsTest, WhatCountsAsAnImage) {
  for (const char* yes : {"photo.JPG", "a.jpeg", "b.png", "c.GIF", "d.bmp", "e.WebP", "f.heic",
                          "g.HEIF", "h.tiff", "/x/y/a.b.png"})
    EXPECT_TRUE(is_image_path(yes)) << yes;
  for (const char* no : {"scan.tif", "README", ".png", "song.mp3", "a.png.txt", "/x/y/", "png"})
    EXPECT_FALSE(is_image_path(no)) << no;
}

TEST(ImagePathsTest, SidecarAndThumbnailPaths) {
  // The last extension is replaced, or the suffix is appended when there is none. Paths without a
  // file name, a bare name without a folder, and a name that is not valid UTF-8 give no path at
  // all.
  const struct {
    const char* in;
    std::optional<std::string> sidecar, thumb;
  } cases[] = {
      {"/x/y/.hidden", "/x/y/.hidden.json", "/x/y/.hidden-small.webp"},
      {"/x/y/a.b.png", "/x/y/a.b.json", "/x/y/a.b-small.webp"},
      {"/x/y/a.json", "/x/y/a.json", "/x/y/a-small.webp"},
      {"/x/y/README", "/x/y/README.json", "/x/y/README-small.webp"},
      {"/x/..", std::nullopt, std::nullopt},
      {"/", std::nullopt, std::nullopt},
      {"a.png", std::nullopt, std::nullopt},
      {"/x/\xff\xfe.png", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto s = asset_sidecar_path(c.in);
    auto t = image_thumb_path(c.in);
    // Turned into optional strings so that a missing path compares equal to nullopt in the table.
    EXPECT_EQ(s ? std::optional(s->string()) : std::nullopt, c.sidecar) << c.in;
    EXPECT_EQ(t ? std::optional(t->string()) : std::nullopt, c.thumb) << c.in;
  }
}

class ImageMetaTest : public ::testing::Test {
 protected:
  testsupport::TempDir tmp_;
  // Both paths are built from tmp_, which therefore has to be declared before them.
  fs::path image_ = tmp_.path() / "a.png";
  fs::path sidecar_ = tmp_.path() / "a.json";
};

// Whatever is wrong with a sidecar, the record reads as the defaults with the
// image's own modification time.
TEST_F(ImageMetaTest, DamagedSidecarsReadAsDefaultsWithTheImageTime) {
  write_text(image_, "png");
  // A fixed time in the past cannot be mistaken for the moment the test runs.
  set_mtime(image_, 1'600'000'000);
  // Besides broken JSON there are a repeated key, wrong types, a negative number, text after the
  // object and a well-formed title of 2 MiB. The one holding zero is valid: its imported_at of 0
  // counts as not set and gives way to the file's time.
  const std::string cases[] = {
      "",
      "{",
      R"({"title":"a","title":"b"})",
      R"({"title":5})",
      R"({"tags":"x"})",
      R"({"imported_at":-1})",
      R"({"title":"a"} trailing)",
      R"({"imported_at":0,"title":"zero"})",
      "{\"title\":\"" + std::string(2 << 20, 'x') + "\"}",
  };
  for (const auto& text : cases) {
    write_text(sidecar_, text);
    const ImageMeta m = read_image_meta(image_);
    EXPECT_EQ(m.imported_at, 1'600'000'000u) << text.substr(0, 40);
    EXPECT_TRUE(m.description.empty() && m.tags.empty() && m.orig_ext.empty());
    EXPECT_EQ(m.orig_bytes, 0u);
    // The zero case is left out because its sidecar is sound and keeps its title.
    if (text.find("zero") == std::string::npos) {
      EXPECT_EQ(m.title, "") << text.substr(0, 40);
    }
  }
  // A sidecar holding only a title keeps it; no sidecar and no image read 0.
  write_text(sidecar_, R"({"title":"Only","unknown":[1]})");
  EXPECT_EQ(read_image_meta(image_).title, "Only");
  EXPECT_EQ(read_image_meta(tmp_.path() / "gone.png").imported_at, 0u);
}

TEST_F(ImageMetaTest, WritesAllSixKeysPrettyWithoutTrailingNewlineAtomically) {
  // The values follow the order of the fields: title, description, tags, import time, extension,
  // byte count.
  ImageMeta m{"T", "D", {"x", "y"}, 42, "png", 1234};
  ASSERT_TRUE(write_image_meta(image_, m).ok());
  const std::string text = read_text(sidecar_);
  EXPECT_EQ(text,
            "{\n  \"title\": \"T\",\n  \"description\": \"D\",\n  \"tags\": [\n    \"x\",\n    "
            "\"y\"\n  ],\n  \"imported_at\": 42,\n  \"orig_ext\": \"png\",\n  \"orig_bytes\": "
            "1234\n}");
  EXPECT_EQ(read_image_meta(image_), m);
  EXPECT_EQ(read_image_meta(sidecar_), m);  // a sidecar is its own sidecar
  // Rewriting replaces the file rather than writing into it: a reader that
  // holds the old one open still sees the old bytes.
  const fs::path before = tmp_.path() / "held";
  // A hard link names the same file on disk. Writing in place would change what the link shows,
  // while putting a new file under the old name leaves the link with the old content.
  fs::create_hard_link(sidecar_, before);
  m.title = "Changed";
  ASSERT_TRUE(write_image_meta(image_, m).ok());
  EXPECT_EQ(read_text(before), text);
  EXPECT_EQ(read_image_meta(image_).title, "Changed");
  // The root has no file name to derive a sidecar from, so the write is refused with an error.
  auto bad = write_image_meta("/", m);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "can't derive sidecar path for /");
}

// A fake ffmpeg that scales like the real one but cannot encode WebP.
void add_ffmpeg_without_webp(testsupport::FakeTools& tools) {
  // The loop fails the run as soon as one argument is exactly libwebp. Scaling to another format
  // still reaches the real ffmpeg, which leaves the encoding to a different tool.
  tools.add_script("ffmpeg", "for a in \"$@\"; do [ \"$a\" = libwebp ] && exit 1; done\nexec '" +
                                 media_fixtures::real_ffmpeg() + "' \"$@\"");
}

class ImageImportTest : public ::testing::Test {
 protected:
  // The body runs after home_ has been built, so the workspace is set inside the temporary home. A
  // constructor cannot use ASSERT, hence the EXPECT.
  ImageImportTest() { EXPECT_TRUE(set_current_workspace(kWs).ok()); }
  // Asking for the folder also creates it. names() depends on that, since directory_iterator
  // throws on a folder that does not exist.
  fs::path images() const { return *images_dir(); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(images())) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  testsupport::TempHome home_;
  testsupport::TempDir src_;
};

// No side of a thumbnail is longer than 800, and the shape of the picture is kept.
TEST_F(ImageImportTest, EveryFormatImportsWithAThumbnailInsideTheBox) {
  const struct {
    const char* file;
    std::uint32_t w, h;  // the thumbnail's size
  } cases[] = {{"pic.png", 800, 400}, {"pic.jpg", 480, 800}, {"pic.gif", 320, 200},
               {"pic.bmp", 300, 150}, {"pic.webp", 400, 100}, {"pic.tiff", 200, 400},
               {"pic.heic", 500, 250}};
  for (const auto& c : cases) {
    const fs::path picked = media_fixtures::copy(c.file, src_.path() / c.file);
    auto dest = import_image_file(picked);
    ASSERT_TRUE(dest.ok()) << c.file << ": " << dest.error().chain();
    EXPECT_EQ(dest->parent_path(), images());
    EXPECT_EQ(dest->extension(), picked.extension());
    // The library keeps the picked file byte for byte; just the thumbnail is converted.
    EXPECT_EQ(read_text(*dest), read_text(picked));
    auto size = read_image_size(*image_thumb_path(*dest));
    ASSERT_TRUE(size) << c.file;
    EXPECT_EQ(size->width, c.w) << c.file;
    EXPECT_EQ(size->height, c.h) << c.file;
    const ImageMeta meta = read_image_meta(*dest);
    // extension() includes the dot, which the sidecar leaves out.
    EXPECT_EQ(meta.orig_ext, picked.extension().string().substr(1));
    EXPECT_EQ(meta.orig_bytes, fs::file_size(picked));
    EXPECT_GT(meta.imported_at, 0u);
  }
  // Only the image, its thumbnail and sidecar: no temporary PNG stays behind.
  EXPECT_EQ(names().size(), std::size(cases) * 3);
}

TEST_F(ImageImportTest, NameAndExtensionOfTheCopy) {
  // The name starts with a dash and has quotes, a space and a line break in it, so it would do
  // harm if it reached a command line unquoted or were taken as an option.
  const fs::path picked = media_fixtures::copy("pic.jpg", src_.path() / "-photo \"1\"\n.JPG");
  auto dest = import_image_file(picked);
  ASSERT_TRUE(dest.ok()) << dest.error().chain();
  const std::string name = dest->filename();
  // The copy gets a fresh name of 36 characters, the length of a UUID written with hyphens, plus
  // the four of the extension in lower case. Nothing of the picked name survives in it.
  EXPECT_EQ(name.size(), 36u + 4);
  EXPECT_EQ(name.substr(36), ".jpg");
  EXPECT_TRUE(fs::exists(*image_thumb_path(*dest)));
}

// The thumbnail is optional. When ffmpeg cannot encode WebP, cwebp does it; when that fails as
// well, the import still succeeds and the failure is just logged.
TEST_F(ImageImportTest, WebpFallsBackToCwebpThenToNoThumbnail) {
  testsupport::FakeTools tools;
  add_ffmpeg_without_webp(tools);
  media_fixtures::ScopedEnv env("TESSARVOLDE_FFMPEG", tools.path_of("ffmpeg").string());
  const fs::path picked = media_fixtures::copy("pic.png", src_.path() / "pic.png");

  auto with_cwebp = import_image_file(picked);
  ASSERT_TRUE(with_cwebp.ok());
  auto size = read_image_size(*image_thumb_path(*with_cwebp));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 800u);

  // From here on cwebp fails too, which takes away the last encoder. The capture has to exist
  // before the import whose message it should hold.
  tools.add("cwebp", {{"", "", 1}});
  testsupport::DiagCapture diag;
  auto without = import_image_file(picked);
  ASSERT_TRUE(without.ok());
  EXPECT_FALSE(fs::exists(*image_thumb_path(*without)));
  EXPECT_TRUE(diag.contains("[images] thumbnail for " + without->string() +
                            " failed: webp encode failed for " + without->string() +
                            " (ffmpeg + cwebp)"));
  for (const auto& row : list_images())
    if (row.path == *without) {
      // Without a thumbnail the row has no address for one, and its aspect comes from the image
      // itself.
      EXPECT_FALSE(row.thumb_url);
      EXPECT_EQ(row.aspect, 2.0f);
      EXPECT_TRUE(row.local);
    }
  // A name starting with a dot would be a temporary file left behind by the failed encoding.
  for (const auto& n : names()) EXPECT_NE(n.front(), '.') << n;
}

// What is not an image, not a regular file, or fails to copy leaves nothing.
TEST_F(ImageImportTest, RefusedAndFailedImportsLeaveTheFolderUnchanged) {
  // Opening a pipe for reading waits for a writer, so it has to be refused by its type before it
  // is opened.
  ASSERT_EQ(::mkfifo((src_.path() / "pipe.png").c_str(), 0600), 0);
  const fs::path big = src_.path() / "big.png";
  // At 512 KiB the file is well over the 64 KiB limit set below, so its copy must break off while
  // writing.
  write_text(big, std::string(512 * 1024, 'p'));
  write_text(src_.path() / "scan.tif", "tif");
  const struct {
    fs::path src;
    std::string message;
  } cases[] = {
      {src_.path() / "scan.tif", "not an image: " + (src_.path() / "scan.tif").string()},
      {src_.path() / "pipe.png", "not a regular file: " + (src_.path() / "pipe.png").string()},
      {src_.path() / "missing.png", "stat " + (src_.path() / "missing.png").string()},
  };
  for (const auto& c : cases) {
    auto r = import_image_file(c.src);
    ASSERT_FALSE(r.ok()) << c.src;
    EXPECT_EQ(r.error().message(), c.message);
  }
  {
    // The limit lasts for this block alone, so that later writes are not affected.
    testsupport::ScopedFileSizeLimit limit(64 * 1024);
    auto r = import_image_file(big);
    ASSERT_FALSE(r.ok());
    // Checked as a prefix, because the destination has a name that the test cannot know.
    EXPECT_EQ(r.error().message().rfind("fallback copy " + big.string() + " -> ", 0), 0u);
  }
  // Covers the interrupted copy as well: its partial file must be gone.
  EXPECT_TRUE(names().empty());
}

class ImageListingTest : public ::testing::Test {
 protected:
  fs::path at(const std::string& name) const { return tmp_.path() / name; }
  // The .png path serves to derive the sidecar's name; the image itself need not exist.
  void sidecar(const std::string& stem, const ImageMeta& m) {
    ASSERT_TRUE(write_image_meta(at(stem + ".png"), m).ok());
  }
  testsupport::TempDir tmp_;
};

// The thumbnail is what makes the row. The sidecar b.json on its own gives none, nor do a text
// file and a folder named like an image. The extension, size and time of the missing image come
// from the sidecar, and the aspect from the thumbnail: 400 / 100 = 4.
TEST_F(ImageListingTest, ThumbnailAndSidecarWithoutTheImageListAsACloudRow) {
  media_fixtures::copy("pic.webp", at("a-small.webp"));
  sidecar("a", ImageMeta{"", "", {}, 7, "png", 1234});
  write_text(at("b.json"), R"({"orig_ext":"png"})");
  write_text(at("c.txt"), "text");
  fs::create_directory(at("d.png"));
  const auto rows = list_images_in(tmp_.path());
  ASSERT_EQ(rows.size(), 1u);
  const LibraryImage& r = rows[0];
  EXPECT_EQ(r.file_name, "a.png");
  EXPECT_EQ(r.path, at("a.png"));
  EXPECT_EQ(r.url, "/images/a.png");
  EXPECT_EQ(r.thumb_url, "/images/a-small.webp");
  EXPECT_FALSE(r.local);
  EXPECT_EQ(r.bytes, 1234u);
  EXPECT_EQ(r.imported_at, 7u);
  EXPECT_EQ(r.aspect, 4.0f);
}

// Six picture files form four rows. The sidecar times put n at 200 first, then a and b, which tie
// at 100 and are ordered by name, and last the row without a time.
TEST_F(ImageListingTest, GroupsByStemAndOrdersNewestFirstThenByName) {
  media_fixtures::copy("pic.gif", at("b.gif"));
  media_fixtures::copy("pic.png", at("a.png"));
  media_fixtures::copy("pic.jpg", at("a.jpg"));
  media_fixtures::copy("pic.bmp", at("n.BMP"));
  media_fixtures::copy("pic.webp", at("n-small.webp"));
  media_fixtures::copy("pic.webp", at("x y%-small.webp-small.webp"));
  sidecar("a", ImageMeta{"", "", {}, 100, "", 0});
  sidecar("b", ImageMeta{"", "", {}, 100, "", 0});
  sidecar("n", ImageMeta{"", "", {}, 200, "", 0});
  // If the thumbnail's own time were used, the row would show 50 instead of the 0 expected below.
  set_mtime(at("x y%-small.webp-small.webp"), 50);

  const auto rows = list_images_in(tmp_.path());
  std::vector<std::string> order;
  for (const auto& r : rows) order.push_back(r.file_name);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(order[0], "n.bmp");
  EXPECT_EQ(rows[0].path, at("n.bmp"));  // lower-case, where the file would be
  EXPECT_EQ(rows[0].aspect, 4.0f);        // from the thumbnail, not the image
  // a.png and a.jpg are one row, for whichever the scan met last.
  EXPECT_TRUE(order[1] == "a.png" || order[1] == "a.jpg") << order[1];
  EXPECT_EQ(order[2], "b.gif");
  EXPECT_EQ(rows[2].aspect, 1.6f);
  EXPECT_EQ(rows[2].bytes, fs::file_size(at("b.gif")));
  EXPECT_TRUE(rows[2].local);
  // Without a sidecar or image: the thumbnail's time is not used, "jpg".
  EXPECT_EQ(order[3], "x y%.jpg");
  // The ending -small.webp is removed twice to reach the stem, and the addresses are rebuilt from
  // that stem. In them the space becomes %20 and the percent sign %25.
  EXPECT_EQ(rows[3].url, "/images/x%20y%25.jpg");
  EXPECT_EQ(rows[3].thumb_url, "/images/x%20y%25-small.webp");
  EXPECT_EQ(rows[3].imported_at, 0u);
}

// Enough rows, with ties in time, that the order is made of many cycles of
// moves: each row must arrive whole, where the times and names put it.
TEST_F(ImageListingTest, ManyRowsArriveWholeInTheirOrder) {
  std::vector<std::pair<std::uint64_t, std::string>> expected;
  for (int i = 0; i < 60; ++i) {
    // 37 and 60 share no factor, so the 60 stems each occur once but in scattered order. The times
    // run from 1 to 13 and so repeat: for i = 1 the stem is p37 and the time 1 + 17 % 13 = 5.
    const std::string stem = fmt::format("p{:02}", i * 37 % 60);
    const std::uint64_t imported = 1 + static_cast<std::uint64_t>(i * 17 % 13);  // 0: the file's time
    write_text(at(stem + ".png"), "not decoded");
    sidecar(stem, ImageMeta{"", "", {}, imported, "", 0});
    expected.emplace_back(imported, stem + ".png");
  }
  // States the expected order independently of the library: later times first, and equal times by
  // ascending name.
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  const auto rows = list_images_in(tmp_.path());
  // Has to stop the test on a mismatch, since the loop indexes both lists with one counter.
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].file_name, expected[i].second);
    EXPECT_EQ(rows[i].imported_at, expected[i].first);
    EXPECT_EQ(rows[i].path, at(expected[i].second));
    EXPECT_EQ(rows[i].url, "/images/" + expected[i].second);
    EXPECT_TRUE(rows[i].local);
  }
}

TEST_F(ImageListingTest, UnreachableFoldersListNothing) {
  EXPECT_TRUE(list_images_in(at("missing")).empty());
  // A new home has no current workspace, so there is no folder to list. The result is an empty
  // list rather than an error.
  testsupport::TempHome home;  // signed out
  EXPECT_TRUE(list_images().empty());
}

}  // namespace
}  // namespace tv
