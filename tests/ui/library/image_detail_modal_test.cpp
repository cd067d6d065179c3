// The image detail modal over a fixture images folder: file facts, the
// import time written back, a cloud-only image fetched once, and edits kept
// apart between images.
#include "ui/library/image_detail_modal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "library_fixture.h"
#include "media/images/image_files.h"
#include "ui/library/image_fetch.h"

namespace tv {
namespace {

// Downloads that wait for the test's word, counting the calls per path.
struct HeldFetches {
  // Guards released and calls: a fetch can sit on another thread while the test reads the count.
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  std::map<std::filesystem::path, int> calls;
  base::Status fetch(const std::filesystem::path& p) {
    // A unique_lock, because the wait below gives the mutex up while it sleeps; without that
    // neither release() nor the test's look at calls could get in.
    std::unique_lock lk(mu);
    // Counted before the wait, so a fetch that has begun can be seen while it is still held.
    ++calls[p];
    cv.wait(lk, [&] { return released; });
    // The picture appears on disk only after release(); until then the image stays cloud-only.
    testsupport::write_text(p, "the full picture");
    return base::ok_status();
  }
  void release() {
    std::lock_guard lk(mu);
    // Stays true from here on, so a fetch that starts later passes straight through the wait.
    released = true;
    cv.notify_all();
  }
};

// The modal gets the cell itself, so a test opens, switches and closes it by setting
// image_detail_open.
rx::El modal_pane(const RootCells& c) {
  return rx::component(ImageDetailModal, ImageDetailModalProps{c.image_detail_open},
                       "ImageDetailModal");
}

class ImageDetailModalTest : public testing::LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    images_ = ws_ / "images";
    fs::create_directories(images_);
    // Copied into a string before setenv, which may invalidate the pointer getenv gave. An unset
    // TZ stays nullopt, apart from one set to nothing.
    old_tz_ = std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
    // Import times are shown as local time; a fixed zone makes the expected text the same on every
    // machine.
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    // First of all, so that a fetch still waiting after a failed test can end before the fixture
    // is taken down.
    held_.release();
    // A hook set by a test may hold this fixture, so it goes before the fixture does.
    set_image_ensure_local(nullptr);
    LibraryFixture::TearDown();
    if (old_tz_)
      setenv("TZ", old_tz_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // With nullopt for bytes only the sidecar is written, which is how a cloud-only image looks.
  // Empty bytes would still make a local file.
  fs::path image(const std::string& name, ImageMeta meta, std::optional<std::string> bytes = "x") {
    const fs::path p = images_ / name;
    if (bytes) testsupport::write_text(p, *bytes);
    EXPECT_TRUE(write_image_meta(p, meta).ok());
    return p;
  }
  void open(const fs::path& p) {
    cells().image_detail_open.set(p.string());
    host_.settle();
  }
  // Rows as the tests use them: 0 the name, 1 the size, 2 the import time. The index is not
  // checked, so the modal must be open.
  std::string stat(std::size_t row) { return texts(".image-detail-stat-val")[row]; }
  // Types the value, then leaves the field. The save is not waited for: call
  // flush_image_meta_saves() before reading the sidecar.
  void commit(const char* selector, const std::string& value) {
    auto* field = host_.get(selector);
    host_.dispatch(field, "input", base::json::Json{{"value", value}});
    host_.dispatch(field, "blur", base::json::Json::object());
    host_.settle();
  }

  fs::path images_;
  HeldFetches held_;
  std::optional<std::string> old_tz_;
};

TEST_F(ImageDetailModalTest, SizesOfCloudOnlyImagesComeFromTheSidecar) {
  mount(modal_pane);
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  int n = 0;
  // The fetch fails, so no picture arrives and the size can only come from orig_bytes.
  set_image_ensure_local([](const fs::path&) { return base::Status(base::Error("offline")); });
  // The steps are powers of 1024, each tried at its first value: 1023 is still bytes, 1024 is 1 KB
  // without decimals, 1024 * 1024 has one decimal and 1024 cubed has two.
  for (const Case& c : std::vector<Case>{
           {1023, "1023 B"}, {1024, "1 KB"}, {1048576, "1.0 MB"}, {1073741824, "1.00 GB"}}) {
    ImageMeta meta;
    meta.orig_bytes = c.bytes;
    meta.imported_at = 1;
    open(image(fmt::format("img{}.png", n++), meta, std::nullopt));
    EXPECT_EQ(stat(1), c.text) << c.bytes;
  }
  ImageMeta meta;
  meta.imported_at = 1;
  // orig_bytes is not set here, so the 1023 is counted from the file itself.
  open(image("local.png", meta, std::string(1023, 'x')));
  EXPECT_EQ(stat(1), "1023 B");
}

TEST_F(ImageDetailModalTest, AMissingImportTimeShowsTheFileTimeAndTheNextCommitKeepsIt) {
  const fs::path p = image("when.png", ImageMeta{});
  const auto at =
      std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1709647620)));
  // After image(), whose write would otherwise stamp the file with the present time.
  fs::last_write_time(p, at);
  // The sidecar holds no time, so read_image_meta gives the file's own.
  ASSERT_EQ(read_image_meta(p).imported_at, 1709647620u);
  mount(modal_pane);
  open(p);
  // 1709647620 is 50820 seconds into 2024-03-05 UTC: 14 hours and 7 minutes.
  EXPECT_EQ(stat(2), "2024-03-05 14:07");
  EXPECT_EQ(stat(0), "when.png");
  commit(".image-detail-meta input", "Named");
  flush_image_meta_saves();
  fs::last_write_time(p, fs::file_time_type::clock::now());  // no longer the fallback's source
  const ImageMeta saved = read_image_meta(p);
  EXPECT_EQ(saved.imported_at, 1709647620u);
  EXPECT_EQ(saved.title, "Named");
  // Zero means no known time and shows a dash, not 1970.
  EXPECT_EQ(image_imported_text(0), "\u2014");
}

TEST_F(ImageDetailModalTest, ACloudOnlyImageShowsItsThumbnailThenItsFileFetchedOnce) {
  set_image_ensure_local([this](const fs::path& p) { return held_.fetch(p); });
  ImageMeta meta;
  meta.imported_at = 5;
  const fs::path p = image("photo.png", meta, std::nullopt);
  mount(modal_pane);
  // While the download is held the loop only runs what is ready: settling
  // would wait for the download.
  auto show = [&](std::optional<std::string> path) {
    cells().image_detail_open.set(std::move(path));
    host_.loop().run_ready();
  };
  show(p.string());
  // The name is built from the stem: no thumbnail file was written for this image.
  EXPECT_EQ(*host_.get(".image-detail-img")->attr("src"), "/images/photo-small.webp");
  // Renders while the fetch runs join it; a reopened modal too.
  for (int k = 0; k < 3; ++k) {
    show(std::nullopt);
    show(p.string());
  }
  // Waits up to 400 * 5 ms, two seconds, for the fetch to begin on its thread.
  for (int i = 0; i < 400; ++i) {
    {
      std::lock_guard lk(held_.mu);
      if (held_.calls[p] > 0) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  held_.release();
  std::string src;
  // The fetch ends at a moment the test cannot know, so it settles and looks again for up to two
  // seconds; on a timeout the check below prints the last src.
  for (int i = 0; i < 400 && src != "/images/photo.png"; ++i) {
    host_.settle();
    src = *host_.get(".image-detail-img")->attr("src");
    if (src != "/images/photo.png") std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(src, "/images/photo.png");
  std::lock_guard lk(held_.mu);
  // One first opening and three reopenings, yet a single call.
  EXPECT_EQ(held_.calls[p], 1);
}

TEST_F(ImageDetailModalTest, EditingAThenOpeningBKeepsTheirFieldsApart) {
  ImageMeta a_meta;
  a_meta.title = "A title";
  a_meta.imported_at = 1;
  ImageMeta b_meta;
  b_meta.title = "B title";
  b_meta.description = "B notes";
  b_meta.imported_at = 1;
  const fs::path a = image("a.png", a_meta), b = image("b.png", b_meta);
  mount(modal_pane);
  open(a);
  EXPECT_EQ(host_.get(".image-detail-meta input")->value, "A title");
  // Not flushed before B opens, so A's save may still be pending when the fields change hands; it
  // must land in A's sidecar.
  commit(".image-detail-meta input", "A changed");
  host_.click(host_.get(".image-detail-meta .ghost"));
  host_.settle();
  EXPECT_FALSE(cells().image_detail_open.peek());
  open(b);
  EXPECT_EQ(host_.get(".image-detail-meta input")->value, "B title");
  EXPECT_EQ(host_.get(".image-detail-textarea")->value, "B notes");
  flush_image_meta_saves();
  EXPECT_EQ(read_image_meta(a).title, "A changed");
  // Saving a title leaves the import time as it was.
  EXPECT_EQ(read_image_meta(a).imported_at, 1u);
  open(a);
  EXPECT_EQ(host_.get(".image-detail-meta input")->value, "A changed");
}

TEST_F(ImageDetailModalTest, ClicksInsideKeepItOpenTheBackdropClosesIt) {
  ImageMeta meta;
  meta.imported_at = 1;
  const fs::path p = image("un été #1?.png", meta);
  mount(modal_pane);
  open(p);
  // Percent-encoded as UTF-8: é is the two bytes C3 A9. A bare # or ? would end the path and start
  // a fragment or a query.
  EXPECT_EQ(*host_.get(".image-detail-img")->attr("src"),
            "/images/un%20%C3%A9t%C3%A9%20%231%3F.png");
  // Text shown to the user keeps the name as it is on disk.
  EXPECT_EQ(*host_.get(".image-detail-img")->attr("alt"), "un été #1?.png");
  EXPECT_EQ(*host_.get(".image-detail-meta input")->attr("placeholder"), "un été #1?.png");
  for (const char* inside : {".image-detail-img", ".image-detail-stats", ".image-detail-card"}) {
    host_.click(host_.get(inside));
    host_.settle();
    EXPECT_TRUE(cells().image_detail_open.peek()) << inside;
  }
  host_.click(host_.get(".image-detail-backdrop"));
  host_.settle();
  EXPECT_FALSE(cells().image_detail_open.peek());
  EXPECT_EQ(host_.find(".image-detail-card"), nullptr);
}

TEST_F(ImageDetailModalTest, APathWithoutANameShowsImage) {
  mount(modal_pane);
  set_image_ensure_local([](const fs::path&) { return base::Status(base::Error("offline")); });
  // Joining an empty name leaves a trailing separator, so the path has no file name and both
  // places fall back to "image".
  cells().image_detail_open.set((images_ / "").string());
  host_.settle();
  EXPECT_EQ(*host_.get(".image-detail-img")->attr("alt"), "image");
  EXPECT_EQ(stat(0), "image");
}

}  // namespace
}  // namespace tv
