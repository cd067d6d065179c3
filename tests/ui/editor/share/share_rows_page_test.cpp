// The three format rows in a real page with the real stylesheet: a render
// that starts, runs, fails or is done in one row leaves the next row's button
// where it was, at a narrow and a wide step.
#include <gtest/gtest.h>

#include <string>

#include <gtk/gtk.h>

#include "page_fixture.h"
#include "reactive/reactive.h"
#include "render/format_status.h"
#include "ui/editor/share/format_row.h"
#include "ui/root/app.h"
#include "ui/support/page_snapshot.h"

namespace tv {
namespace {

using base::json::Json;
using render::FormatRenderStatus;

// Only the first row is driven from outside. The others stay idle, so any movement in the second
// row is caused by the first.
struct RowsProps {
  rx::Signal<FormatRenderStatus> first;
  rx::Signal<std::optional<std::string>> first_file;
  bool operator==(const RowsProps&) const = default;
};

// Reading both signals here subscribes the component, so setting either one from the test renders
// the rows again.
rx::El Rows(rx::Cx&, const RowsProps& p) {
  auto row = [](ExportFormat f, FormatRenderStatus s, std::optional<std::string> file) {
    share::FormatRowProps props;
    props.format = f;
    props.status = std::move(s);
    props.local_file = std::move(file);
    // Tests props.local_file and not `file`, which has been moved from by now. A row without an
    // export gets an empty time.
    props.exported_at = props.local_file ? "2025-03-01T17:04:09Z" : "";
    return rx::component(share::FormatRow, std::move(props), "FormatRow");
  };
  return rx::frag(rx::style_el(global_stylesheet()),
                  rx::el("div").cls("editor-step").attr("id", "step").children(
                      rx::el("section").children(
                          row(ExportFormat::Horizontal, p.first.read(), p.first_file.read()),
                          row(ExportFormat::Vertical, FormatRenderStatus::idle(), std::nullopt),
                          row(ExportFormat::Square, FormatRenderStatus::idle(), std::nullopt))));
}

class ShareRowsPageTest : public desktop::testing::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // A skip or fatal failure inside the base SetUp returns only from that function, so it is
    // checked here before a window is opened.
    if (IsSkipped() || HasFatalFailure()) return;
    show_in_a_real_window();
  }
  void TearDown() override {
    // host_ can be null when the set-up stopped early. The components are unmounted before the
    // base class takes the page down.
    if (host_) host_->runtime().unmount_all();
    PageTest::TearDown();
  }
  // The top of the second row's button, in page pixels.
  double next_button_top() {
    // Index 1 is the 9:16 row, directly below the one that changes, so any growth of the first row
    // shows as a larger top.
    return js("document.querySelectorAll('.share-row')[1].querySelector('button')"
              ".getBoundingClientRect().top")
        .get<double>();
  }
  // The result must be exactly true. An element or null would not match, which is why the
  // expressions passed in use ! or !! on their queries.
  bool page_until(const std::string& expression) {
    return wait_for([&] { return js(expression) == Json(true); });
  }
};

TEST_F(ShareRowsPageTest, StartingARenderMovesNoOtherRowsButton) {
  RowsProps p{rx::Signal<FormatRenderStatus>(FormatRenderStatus::idle()), rx::Signal<std::optional<std::string>>()};
  host_->runtime().mount(rx::component(Rows, p, "Rows"));
  // Measured once the faces are in: a face arriving later changes every height.
  js("['400', '600', '700'].forEach(w => document.fonts.load(w + ' 14px Inter')); 0");
  ASSERT_TRUE(page_until("document.fonts.status === 'loaded' && document.fonts.check('600 14px Inter')"));
  for (int width : {420, 760}) {
    SCOPED_TRACE(width);
    const std::string narrow = width == 420 ? "narrow" : "wide";
    js("document.getElementById('step').style.width = '" + std::to_string(width) + "px'; 0");
    // The first row is put back to idle without a file, because the previous width ended with an
    // export and a running render. The wait makes sure that the old progress line is gone before
    // the baseline is measured.
    p.first.set(FormatRenderStatus::idle());
    p.first_file.set(std::nullopt);
    ASSERT_TRUE(page_until("document.querySelectorAll('.share-row').length === 3 && "
                           "!document.querySelector('.share-row-progress')"));
    const double idle = next_button_top();
    // The states follow the course of a render, with a failure near the end. Going back to idle
    // checks that the row also shrinks by nothing once its status text disappears.
    const struct {
      const char* name;
      FormatRenderStatus status;
    } states[] = {{"cutting", FormatRenderStatus::cutting()},
                  {"overlay", FormatRenderStatus::overlay(120, 900)},
                  {"merging", FormatRenderStatus::merging()},
                  {"failed", FormatRenderStatus::failed("ffmpeg exited with status 1")},
                  {"idle again", FormatRenderStatus::idle()}};
    for (const auto& s : states) {
      p.first.set(s.status);
      drain();
      // Idle is the one state here without a status line, so its wait is for the line to vanish
      // and the others are for it to be present.
      ASSERT_TRUE(page_until(s.status.state == FormatRenderStatus::State::Idle
                                 ? "!document.querySelector('.share-row-status')"
                                 : "!!document.querySelector('.share-row-status')"));
      // The comparison allows only floating point rounding, so even a shift of a fraction of a
      // pixel fails.
      EXPECT_DOUBLE_EQ(next_button_top(), idle) << s.name;
    }
    EXPECT_TRUE(save_page_snapshot(host_->widget(), "share-rows-rendering-" + narrow + ".png"));

    // A row with its export: a second render keeps the export's actions and
    // only fills the progress line.
    p.first.set(FormatRenderStatus::finished("/exports/h.mp4"));
    p.first_file.set("/exports/h.mp4");
    ASSERT_TRUE(page_until("!!document.querySelector('.share-row-actions')"));
    // A new baseline, since a row with the export's actions may differ in height from an idle one.
    // The file signal stays set during the second render, which is what keeps those actions in
    // place.
    const double done = next_button_top();
    p.first.set(FormatRenderStatus::overlay(10, 900));
    ASSERT_TRUE(page_until("!!document.querySelector('.share-row-status')"));
    EXPECT_DOUBLE_EQ(next_button_top(), done);
    EXPECT_TRUE(save_page_snapshot(host_->widget(), "share-rows-rerender-" + narrow + ".png"));
  }
}

}  // namespace
}  // namespace tv
