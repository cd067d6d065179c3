// The framework's page-side behaviour in the real engine: events that do not
// bubble, keyed rows beside unkeyed ones, refs, portals, document events, and
// files dropped or pasted.
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "page_fixture.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"

namespace tv::desktop::testing {
namespace {

using base::json::Json;
using rx::Cx;
using rx::El;
using rx::el;
using rx::Event;
using rx::Signal;

// The two-way board between the mounted component and a test. The test sets the signals, which
// Surface reads and reacts to; Surface's handlers and effects write the plain fields, which the
// test reads after a wait.
struct Probe {
  std::vector<std::string> log;
  std::optional<rx::Rect> rect;
  std::vector<rx::EventFile> files;
  std::string text;
  Signal<std::vector<std::string>> rows{std::vector<std::string>{"a", "b", "c"}};
  Signal<bool> measure{false};
  Signal<int> reveals{0};
};
// Surface takes nothing but its Cx, so its handlers and effects reach the running test's Probe
// through this pointer. It has to be set before the mount, since the first render already reads
// `rows`.
Probe* g_probe = nullptr;

El Surface(Cx& cx) {
  auto box = cx.ref();
  auto row = cx.ref();
  // Reading `reveals` ties this effect to the signal, so each new count scrolls again. The
  // starting 0 keeps the mount itself from scrolling.
  cx.effect([row] {
    if (g_probe->reveals.read() > 0) row.scroll_into_view();
  });
  auto self = cx.handle();
  // An effect cannot await, so the measuring runs in a spawned coroutine. `box` goes in as a
  // parameter, not a capture: parameters are kept in the coroutine's frame, while captures would
  // die with the lambda object at the first suspension.
  cx.effect([box, self] {
    if (!g_probe->measure.read()) return;
    self.spawn([](rx::Ref box) -> rx::Task<void> { g_probe->rect = co_await box.rect(); }(box));
  });
  cx.on_document("keydown", [](Event& e) {
    g_probe->log.push_back("doc keydown " + e.key + (e.ctrl ? "+ctrl" : ""));
  });
  // Shared by drop and paste. The log grows with each event, but files and text hold just the
  // latest one. A test may wait on the log alone, because the loop does not get back to its
  // condition until this handler has filled the other fields too.
  auto take = [](Event& e) {
    g_probe->log.push_back("doc " + e.type);
    g_probe->files = e.files;
    g_probe->text = e.text;
  };
  cx.on_document("drop", take);
  cx.on_document("paste", take);

  auto log = [](std::string who) {
    return [who](Event& e) { g_probe->log.push_back(who + " " + e.type); };
  };
  std::vector<El> rows;
  // The header has no key while the rows after it do; matching children by position alone, or by
  // key alone, would mix them up.
  rows.push_back(el("li").cls("header").text("Name"));
  for (const auto& r : g_probe->rows.read())
    rows.push_back(el("li").key(r).children(el("input").cls("in-" + r)));
  // Each block below serves its own test, and the absolute positions are numbers those tests count
  // on. The inner span listens for mouseleave but not for click, so a click on it can be logged by
  // the parent alone.
  return el("div").children(
      el("div")
          .cls("parent")
          .style("padding:20px")
          .on("mouseleave", log("parent"))
          .on("click", log("parent"))
          .children(el("span").cls("child").on("mouseleave", log("child")).text("child")),
      el("ul").children_list(std::move(rows)),
      el("div")
          .cls("measured")
          .style("position:absolute;left:37px;top:53px;width:211px;height:19px")
          .ref(box),
      el("div")
          .cls("scroller")
          .style("position:absolute;left:0;top:300px;width:200px;height:100px;overflow:auto")
          .on("click", log("owner"))
          .children(el("div").cls("tall").style("height:2000px").text("tall"),
                    rx::portal_of(el("div")
                                      .cls("popup")
                                      .style("position:absolute;left:10px;top:310px;width:50px;"
                                             "height:50px;background:red")
                                      .text("popup"))),
      // A panel below the window's bottom edge: the page has room to scroll to it.
      el("div")
          .cls("panel")
          .style("position:absolute;left:0;top:3000px;width:200px;height:100px;overflow:auto")
          .children(el("div").style("height:1500px"),
                    el("div").cls("row").style("height:20px").ref(row),
                    el("div").style("height:480px")));
}

class PagePrimitivesTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // A skip or fatal failure in the base SetUp returns to this point instead of ending the test,
    // and host_ may still be null then.
    if (IsSkipped() || HasFatalFailure()) return;
    g_probe = &probe_;
    host_->runtime().mount(rx::component(Surface, "Surface"));
    drain();
  }
  Probe probe_;
};

TEST_F(PagePrimitivesTest, AChildsMouseleaveDoesNotReachItsParent) {
  // The click follows as a marker: it does bubble, so the parent's entry shows its listener works
  // and that silence about the mouseleave means something.
  js("document.querySelector('.child').dispatchEvent(new MouseEvent('mouseleave', {bubbles: "
     "false})); document.querySelector('.child').click(); 0");
  ASSERT_TRUE(wait_for([&] { return probe_.log.size() >= 2; }));
  // Two entries end the wait, so a wrong third one could still be on its way; draining lets it
  // arrive before the exact comparison.
  drain();
  EXPECT_EQ(probe_.log, (std::vector<std::string>{"child mouseleave", "parent click"}));
}

TEST_F(PagePrimitivesTest, AHeaderRowBesideAKeyedListKeepsTypedTextInAMovedRow) {
  // Neither the typed value nor `__mark` is in the markup; both live on the DOM node. Had the row
  // been rebuilt, the value would be empty and the mark undefined.
  js("const i = document.querySelector('.in-b'); i.value = 'typed'; i.__mark = 1; 0");
  probe_.rows.set({"c", "b", "a"});
  // js() drains the loop first, so the reorder is sent before this script reads. Four items are
  // the header plus three rows, with the header still first.
  auto state = js("const i = document.querySelector('.in-b'); "
                  "[i.value, i.__mark === 1, document.querySelector('li').className, "
                  "document.querySelectorAll('li').length]");
  EXPECT_EQ(state, (Json{"typed", true, "header", 4}));
}

TEST_F(PagePrimitivesTest, ARefReadsItsElementsBoundingBox) {
  probe_.measure.set(true);
  ASSERT_TRUE(wait_for([&] { return probe_.rect.has_value(); }));
  auto r = js("const r = document.querySelector('.measured').getBoundingClientRect(); "
              "[r.left, r.top, r.width, r.height]");
  EXPECT_EQ(Json::array({probe_.rect->x, probe_.rect->y, probe_.rect->width, probe_.rect->height}), r);
  // Ties the result to the styled width; two readings that agree on a wrong box, such as all
  // zeros, would pass the comparison above.
  EXPECT_EQ(probe_.rect->width, 211);
}

TEST_F(PagePrimitivesTest, APortalShowsAboveAScrolledContainerAndReachesItsOwner) {
  // The point (30, 330) lies in both the scroller (y 300 to 400) and the popup (x 10 to 60, y 310
  // to 360), so the hit tells which is on top. A popup inside the scrolled content would have
  // moved up by 300 instead of staying at 310.
  auto state = js("const s = document.querySelector('.scroller'); s.scrollTop = 300; "
                  "const hit = document.elementFromPoint(30, 330); "
                  "[hit && hit.className, document.querySelector('.popup').parentNode.id, "
                  "document.querySelector('.popup').getBoundingClientRect().top]");
  EXPECT_EQ(state, (Json{"popup", "tv-layer", 310}));
  // In the DOM the popup's parent is the layer, not the scroller, so this click gets to "owner" by
  // way of the component tree.
  js("document.querySelector('.popup').click(); 0");
  ASSERT_TRUE(wait_for([&] { return !probe_.log.empty(); }));
  EXPECT_EQ(probe_.log, std::vector<std::string>{"owner click"});
}

// A ref brought into view moves its own panel no further than it needs, and
// never the page around it, though the panel lies out of the window.
TEST_F(PagePrimitivesTest, ARefScrolledIntoViewMovesOnlyItsPanelAndOnlyAsFarAsItNeeds) {
  // The row spans 1500 to 1520 in a panel 100 high. From 0 the least move is 1520 - 100 = 1420;
  // from 1800 it is back to 1500; at 1460 the panel shows 1460 to 1560, which already holds the
  // row.
  const struct {
    int from;
    int to;
  } cases[] = {
      {0, 1420},     // below: its bottom edge meets the panel's
      {1800, 1500},  // above: its top edge meets the panel's
      {1460, 1460},  // in sight: nothing moves
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    js("document.querySelector('.panel').scrollTop = " + std::to_string(c.from) + "; 0");
    // Counting up gives the signal a new value in each case, which is what makes the effect run
    // again.
    probe_.reveals.set(probe_.reveals.peek() + 1);
    drain();  // the command reaches the page before the reads below
    ASSERT_TRUE(wait_for([&] {
      return js("document.querySelector('.panel').scrollTop") == Json(c.to);
    })) << js("document.querySelector('.panel').scrollTop");
    // Which of these carries the page's scroll depends on the document's mode, so all three must
    // stay at 0.
    EXPECT_EQ(js("[document.scrollingElement.scrollTop, document.body.scrollTop, window.scrollY]"),
              Json::array({0, 0, 0}));
  }
}

TEST_F(PagePrimitivesTest, ADocumentKeydownReachesItsListener) {
  // Dispatched on the body, the event has to bubble to get to a listener on the document.
  js("document.body.dispatchEvent(new KeyboardEvent('keydown', {key: 'k', ctrlKey: true, "
     "bubbles: true})); 0");
  ASSERT_TRUE(wait_for([&] { return !probe_.log.empty(); }));
  EXPECT_EQ(probe_.log, std::vector<std::string>{"doc keydown k+ctrl"});
}

TEST_F(PagePrimitivesTest, ADroppedImageFileReachesTheProgramWithItsBytes) {
  // The pattern repeats every 251 bytes, out of step with power-of-two block sizes: byte 256 holds
  // 5, not 0. A lost, repeated or swapped block therefore shows up as wrong bytes.
  js("const bytes = new Uint8Array(3 * 1024 * 1024 + 17); for (let i = 0; i < bytes.length; i++) "
     "bytes[i] = i % 251; const dt = new DataTransfer(); "
     "dt.items.add(new File([bytes], 'shot.png', {type: 'image/png'})); "
     "dt.setData('text/plain', 'hello'); "
     "document.querySelector('.tall').dispatchEvent(new DragEvent('drop', {dataTransfer: dt, "
     "bubbles: true, cancelable: true})); 0");
  ASSERT_TRUE(wait_for([&] { return !probe_.log.empty(); }));
  EXPECT_EQ(probe_.log, std::vector<std::string>{"doc drop"});
  EXPECT_EQ(probe_.text, "hello");
  ASSERT_EQ(probe_.files.size(), 1u);
  const auto& f = probe_.files[0];
  EXPECT_EQ(f.name, "shot.png");
  EXPECT_EQ(f.type, "image/png");
  ASSERT_TRUE(f.bytes);
  ASSERT_EQ(f.bytes->size(), 3u * 1024 * 1024 + 17);
  // One flag stands for over three million comparisons, so a mismatch gives one failure. The cast
  // matters where char is signed: a byte of 200 would otherwise compare as negative.
  bool same = true;
  for (std::size_t i = 0; i < f.bytes->size(); ++i)
    if (static_cast<unsigned char>((*f.bytes)[i]) != i % 251) same = false;
  EXPECT_TRUE(same);
}

TEST_F(PagePrimitivesTest, AnImageOverFortyMebibytesIsRefused) {
  // Capturing starts before the drop so that the refusal's message is caught. The size is one byte
  // past the limit: 40 * 1024 * 1024 + 1 = 41943041.
  testsupport::DiagCapture diag;
  js("const dt = new DataTransfer(); "
     "dt.items.add(new File([new Uint8Array(40 * 1024 * 1024 + 1)], 'huge.png', {type: "
     "'image/png'})); "
     "document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, "
     "cancelable: true})); 0");
  ASSERT_TRUE(wait_for([&] { return !probe_.log.empty(); }));
  // The refused file is still listed in the event, marked and without bytes, so the program can
  // tell it from a drop with no file.
  ASSERT_EQ(probe_.files.size(), 1u);
  EXPECT_TRUE(probe_.files[0].refused);
  EXPECT_FALSE(probe_.files[0].bytes);
  EXPECT_TRUE(diag.contains("image \"huge.png\" of 41943041 bytes refused"));
}

TEST_F(PagePrimitivesTest, ARealClipboardImageIsPasted) {
  // Width 16 and height 8 differ so that swapped dimensions would be noticed. The fill colour is
  // RGBA; with no alpha channel its last byte is ignored.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 8);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  // A selection of this process's own: tests side by side share the display
  // and its CLIPBOARD.
  std::string selection = "TV_TEST_CLIPBOARD_" + std::to_string(getpid());
  // The host and the clipboard below must use the same selection name, or the paste would look
  // elsewhere.
  host_->set_clipboard_selection(selection);
  GtkClipboard* clipboard = gtk_clipboard_get(gdk_atom_intern(selection.c_str(), FALSE));
  gtk_clipboard_set_image(clipboard, pixbuf);
  g_object_unref(pixbuf);
  drain();
  // The paste command acts on the focused editable element, so one is made and focused first; the
  // event then bubbles to the document's listener.
  js("const d = document.createElement('div'); d.contentEditable = 'true'; d.id = 'paste-here'; "
     "document.body.appendChild(d); d.focus(); 0");
  webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(host_->widget()),
                                          WEBKIT_EDITING_COMMAND_PASTE);
  ASSERT_TRUE(wait_for([&] { return !probe_.log.empty(); }));
  EXPECT_EQ(probe_.log, std::vector<std::string>{"doc paste"});
  ASSERT_EQ(probe_.files.size(), 1u);
  const auto& f = probe_.files[0];
  EXPECT_EQ(f.type, "image/png");
  ASSERT_TRUE(f.bytes);
  ASSERT_GT(f.bytes->size(), 8u);
  // A PNG begins with one non-text byte followed by these three letters, hence the offset of 1.
  EXPECT_EQ(f.bytes->substr(1, 3), "PNG");
  // The pixels survive: the program decodes what it was given.
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(f.bytes->data()),
                                      f.bytes->size(), nullptr));
  // Closing tells the loader that the data is complete, so the picture is finished before it is
  // read.
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* got = gdk_pixbuf_loader_get_pixbuf(loader);
  ASSERT_TRUE(got);
  EXPECT_EQ(gdk_pixbuf_get_width(got), 16);
  EXPECT_EQ(gdk_pixbuf_get_height(got), 8);
  const guchar* px = gdk_pixbuf_get_pixels(got);
  EXPECT_EQ((int(px[0]) << 16) | (int(px[1]) << 8) | px[2], 0x3366cc);
  // The loader owns `got` and its pixels, so it is released after the last pixel is read, and
  // `got` is not released separately.
  g_object_unref(loader);
}

}  // namespace
}  // namespace tv::desktop::testing
