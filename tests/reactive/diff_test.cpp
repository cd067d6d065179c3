/*
 * Mounts small components in a HeadlessHost, changes the signals they read, and checks both the
 * resulting tree and how little was sent to reach it. The usual path is a signal write, then
 * settle() to render and patch, then checks on markup, node pointers and the counts of the last
 * patch. An unchanged DomNode pointer proves that an element was kept, and with it the value,
 * focus and caret that live on the node. Where op_counts is used, it is cleared before settle(),
 * so the mount is not counted.
 */
#include <algorithm>
#include <charconv>
#include <system_error>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv::rx {
namespace {

using headless::DomNode;
using headless::HeadlessHost;

struct DiffRow {
  int id;
  std::string label;
};

// Rows are keyed by id, so a row is matched across renders by its key and not by its position. The
// cell order matters to the tests: cell 0 is the id that row_order parses, and cell 2 is the
// label.
El DiffRows(Cx&, const Signal<std::vector<DiffRow>>& rows) {
  std::vector<El> trs;
  for (const auto& r : rows.read()) {
    auto id = std::to_string(r.id);
    trs.push_back(el("tr").key(id).children(el("td").text(id),
                                            el("td").child(el("input").attr("data-row", id)),
                                            el("td").text(r.label)));
  }
  return el("table").child(el("tbody").children_list(std::move(trs)));
}

std::vector<DiffRow> make_rows(int n) {
  std::vector<DiffRow> v;
  for (int i = 1; i <= n; ++i) v.push_back({i, "row " + std::to_string(i)});
  return v;
}

// Reads the order back from the host's tree, not from the signal, so it shows what the patches
// really did. std::stoi throws on text that is not a number, so the first cell must hold nothing
// but the id.
std::vector<int> row_order(HeadlessHost& host) {
  std::vector<int> ids;
  for (DomNode* tr : host.find_all("tbody tr"))
    ids.push_back(std::stoi(headless::text_content(tr->children[0])));
  return ids;
}

TEST(KeyedChildren, AReorderMovesNodesAndKeepsFocusAndCaret) {
  Signal<std::vector<DiffRow>> rows(make_rows(6));
  HeadlessHost host;
  host.mount(component(DiffRows, rows));
  DomNode* input = host.get("input[data-row=2]");
  host.focus(input);
  input->value = "typed";
  input->sel_start = input->sel_end = 3;
  const int created = host.dom().created_elements;

  // Swap rows 2 and 5, and move 1 to the end: the fewest moves, no creation.
  rows.set({{3, "row 3"}, {5, "row 5"}, {4, "row 4"}, {2, "row 2"}, {6, "row 6"}, {1, "row 1"}});
  // The write above has not been patched yet; that happens in settle(), so clearing here leaves
  // only the reorder in the counts.
  host.dom().op_counts.clear();
  host.settle();
  EXPECT_EQ(row_order(host), (std::vector<int>{3, 5, 4, 2, 6, 1}));
  EXPECT_EQ(host.dom().created_elements, created);
  // The longest run of rows already in rising order in 3 5 4 2 6 1 has three members, such as 3 5
  // 6. Those can stay where they are, so 6 - 3 = 3 rows have to move.
  EXPECT_LE(host.dom().op_counts[static_cast<int>(Op::Insert)], 3);
  // A moved row is inserted at its new place without a separate remove, so this stays zero
  // although rows move.
  EXPECT_EQ(host.dom().op_counts[static_cast<int>(Op::Remove)], 0);
  EXPECT_EQ(host.get("input[data-row=2]"), input);
  EXPECT_EQ(host.dom().focused(), input);
  EXPECT_EQ(input->value, "typed");
  EXPECT_EQ(input->sel_start, 3);
}

TEST(KeyedChildren, InsertRemoveAndReplaceByKey) {
  Signal<std::vector<DiffRow>> rows(make_rows(3));
  HeadlessHost host;
  host.mount(component(DiffRows, rows));
  DomNode* row3 = host.find_all("tbody tr")[2];
  // Keys 1 and 2 disappear, 0 and 9 are new, and 3 goes from index 2 to index 1, where it must
  // still be the same node.
  rows.set({{0, "new"}, {3, "row 3"}, {9, "nine"}});
  host.settle();
  EXPECT_EQ(row_order(host), (std::vector<int>{0, 3, 9}));
  EXPECT_EQ(host.find_all("tbody tr")[1], row3);
  EXPECT_TRUE(host.faults().empty());
}

TEST(KeyedChildren, UpdatingEveryTenthRowSendsOnlyThoseTexts) {
  Signal<std::vector<DiffRow>> rows(make_rows(1000));
  HeadlessHost host;
  host.mount(component(DiffRows, rows));
  // The size of the patch that built all 1000 rows, kept as the yardstick for the update below.
  const std::size_t create_bytes = host.runtime().last_patch_bytes();
  {
    // The inner block ends the write guard's life before settle() renders. Indexes 0, 10, ... 990
    // change, which are 100 rows with the ids 1, 11, ... 991.
    auto w = rows.write();
    for (std::size_t i = 0; i < w->size(); i += 10) (*w)[i].label += " !!!";
  }
  host.dom().op_counts.clear();
  host.settle();
  EXPECT_EQ(host.runtime().last_patch_ops(), 100u);
  EXPECT_EQ(host.dom().op_counts[static_cast<int>(Op::SetText)], 100);
  // Multiplying avoids integer division: the update must take less than a twentieth of the bytes
  // of the mount.
  EXPECT_LT(host.runtime().last_patch_bytes() * 20, create_bytes);
  EXPECT_EQ(headless::text_content(host.find_all("tbody tr")[10]->children[2]), "row 11 !!!");

  rows.set({});
  host.dom().op_counts.clear();
  host.settle();
  EXPECT_EQ(host.runtime().last_patch_ops(), 1u);  // one clear for the whole body
  EXPECT_EQ(host.dom().live_nodes(), 4u);  // the root, the portal layer, table and tbody
}

// Unkeyed children, fragments and conditional children.
El Mixed(Cx&, const Signal<int>& step) {
  // Even steps show the p, steps above 1 show the i, and only step 3 puts a span in place of the
  // em.
  int s = step.read();
  return el("div").children(s % 2 == 0 ? el("p").text("even") : nothing(),
                            frag(el("b").text("f1"), s > 1 ? el("i").text("f2") : nothing()),
                            el("input").attr("class", "after"),
                            s == 3 ? el("span").text("three") : el("em").text("other"));
}

// The input has no key, yet it must stay the same node while the number of elements before it goes
// 2, 1, 3, 2, 2 over the steps 0, 1, 2, 3, 0. Ending on step 0 also checks that removed children
// come back in their old places.
TEST(Children, ConditionalChildrenKeepTheirSiblingsInPlace) {
  Signal<int> step(0);
  HeadlessHost host;
  host.mount(component(Mixed, step));
  EXPECT_EQ(host.html(), "<div><p>even</p><b>f1</b><input class=\"after\"><em>other</em></div>");
  DomNode* input = host.get("input.after");
  struct Case {
    int step;
    const char* html;
  } cases[] = {
      {1, "<div><b>f1</b><input class=\"after\"><em>other</em></div>"},
      {2, "<div><p>even</p><b>f1</b><i>f2</i><input class=\"after\"><em>other</em></div>"},
      {3, "<div><b>f1</b><i>f2</i><input class=\"after\"><span>three</span></div>"},
      {0, "<div><p>even</p><b>f1</b><input class=\"after\"><em>other</em></div>"},
  };
  for (const auto& c : cases) {
    step.set(c.step);
    host.settle();
    EXPECT_EQ(host.html(), c.html) << "step " << c.step;
    EXPECT_EQ(host.get("input.after"), input) << "step " << c.step;
  }
  EXPECT_TRUE(host.faults().empty());
}

// Inputs.
El Controlled(Cx& cx, const Signal<std::string>& text) {
  // The cell keeps its value between renders, so the span's text differs after each one. That
  // gives a render in which nothing else changed exactly one op.
  auto renders = cx.cell<int>(0);
  ++*renders;
  // The first input is controlled by the signal. The second only gets a seed, and its key turns
  // from short to long once the text has more than 5 characters, which replaces the element.
  return el("div").children(
      el("input").cls("c").value(text.read()).on("input", [text](Event& e) { text.set(e.value); }),
      el("input").cls("u").key(text.read().size() > 5 ? "long" : "short").default_value("seed"),
      el("span").text(std::to_string(*renders)));
}

TEST(Inputs, AControlledReRenderNeverMovesTheCaret) {
  Signal<std::string> text("hello");
  HeadlessHost host;
  host.mount(component(Controlled, text));
  DomNode* c = host.get("input.c");
  EXPECT_EQ(c->value, "hello");
  c->sel_start = c->sel_end = 2;
  host.type(c, "X");  // "heXllo", caret after X
  EXPECT_EQ(text.peek(), "heXllo");
  EXPECT_EQ(c->sel_start, 3);
  // More renders while the user is in the middle of the field.
  for (int i = 0; i < 3; ++i) {
    // Writing an equal text still causes a render, which is what puts the caret at risk here.
    text.set(text.peek());
    host.settle();
  }
  EXPECT_EQ(c->sel_start, 3);
  EXPECT_EQ(host.runtime().last_patch_ops(), 1u);  // the render counter only

  // The program's own change is applied.
  text.set("reset");
  host.settle();
  EXPECT_EQ(c->value, "reset");
}

TEST(Inputs, AnIgnoredEditIsPutBackByTheControlledValue) {
  Signal<std::string> text("fixed");
  HeadlessHost host;
  // The input handler keeps the old value; the render puts it back.
  host.mount(component(
      +[](Cx&, const Signal<std::string>& t) -> El {
        return el("input").value(t.read()).on("input", [t](Event&) { t.set(t.peek()); });
      },
      text));
  DomNode* in = host.get("input");
  // There is no settle() after this, so the old value must be back by the time input() returns.
  host.input(in, "fixedZ");
  EXPECT_EQ(in->value, "fixed");
}

// A percent field that takes 0..100 and leaves the signal alone for anything
// else, as a form does with what it refuses; a box its handler never lets
// anyone tick; and a field whose own change removes it.
struct PercentProps {
  Signal<int> n;
  Signal<bool> shown;
  bool operator==(const PercentProps&) const = default;
};
El Percent(Cx&, const PercentProps& p) {
  // Copies, because the handlers below outlive this call and must not depend on the reference p.
  const Signal<int> n = p.n;
  const Signal<bool> shown = p.shown;
  // Takes the text only if from_chars consumed all of it and the number is in range. "4x" stops at
  // the x, so at differs from end; "" and "nan" give an error; "-1" and "500" parse but fall
  // outside 0..100; "042" parses as 42.
  auto take = [n](Event& e) {
    int v = -1;
    const char* end = e.value.data() + e.value.size();
    auto [at, ec] = std::from_chars(e.value.data(), end, v);
    if (ec == std::errc() && at == end && v >= 0 && v <= 100) n.set(v);
  };
  return el("div").children(
      el("input").cls("n").attr("type", "number").value(std::to_string(n.read())).on("change", take),
      el("input").cls("live").value(std::to_string(n.read())).on("input", take),
      el("input").cls("box").attr("type", "checkbox").checked(false).on("change", [](Event&) {}),
      shown.read() ? el("input").cls("gone").value("x").on("change", [shown](Event&) { shown.set(false); })
                   : El());
}

TEST(Inputs, ARefusedEntryShowsTheHeldValueAgain) {
  Signal<int> n(7);
  Signal<bool> shown(true);
  HeadlessHost host;
  host.mount(component(Percent, PercentProps{n, shown}));
  // The cases build on each other, so their order matters: refused entries fall back to 7 until
  // "42" is taken, and to 42 from then on.
  const struct {
    const char* field;
    const char* event;
    const char* typed;
    const char* after;
  } cases[] = {
      {"input.n", "change", "500", "7"},  {"input.n", "change", "nan", "7"},
      {"input.n", "change", "", "7"},     {"input.n", "change", "-1", "7"},
      {"input.n", "change", "42", "42"},  {"input.n", "change", "042", "42"},  // taken, shown as held
      {"input.n", "change", "101", "42"}, {"input.live", "input", "4x", "42"},
      {"input.live", "input", "9", "9"},
  };
  for (const auto& c : cases) {
    DomNode* field = host.get(c.field);
    // Writing to the node stands in for the user's typing; the signal learns of it only through
    // the event dispatched next.
    field->value = c.typed;
    host.dispatch(field, c.event);
    EXPECT_EQ(host.get(c.field)->value, c.after) << c.field << " " << c.typed;
    EXPECT_EQ(host.get(c.field), field) << "the same element, only its value put back";
  }
  EXPECT_EQ(n.peek(), 9);
  // Both fields show the same signal, so the 9 typed into the live one appears here too.
  EXPECT_EQ(host.get("input.n")->value, "9");

  DomNode* box = host.get("input.box");
  host.click(box);
  EXPECT_FALSE(box->checked) << "a tick the handler refused is taken back";

  // The handler removes the very field whose event it is handling, so no element is left to put
  // "x" back into. That must not leave a fault.
  host.get("input.gone")->value = "y";
  host.dispatch(host.get("input.gone"), "change");
  EXPECT_EQ(host.find("input.gone"), nullptr);
  EXPECT_TRUE(host.faults().empty());
}

TEST(Inputs, AnUncontrolledInputIsSeededOnceAndAKeyChangeMakesAFreshOne) {
  Signal<std::string> text("abc");
  HeadlessHost host;
  host.mount(component(Controlled, text));
  DomNode* u = host.get("input.u");
  EXPECT_EQ(u->value, "seed");
  // Set without an event, so neither the signal nor the component knows about this text.
  u->value = "user text";
  text.set("abcd");  // same key: the element and what the user typed stay
  host.settle();
  EXPECT_EQ(host.get("input.u"), u);
  EXPECT_EQ(u->value, "user text");
  text.set("abcdefg");  // new key: a fresh, seeded element
  host.settle();
  EXPECT_NE(host.get("input.u"), u);
  EXPECT_EQ(host.get("input.u")->value, "seed");
}

// Raw markup and the stylesheet.
El Styled(Cx&, const Signal<int>& n) {
  // Static, so every render passes the same shared text. The 300,000 spaces make any resend far
  // exceed the 40 byte limit checked below.
  static SharedText css = share_text(std::string(300'000, ' ') + ".a{color:red}");
  static SharedText icon = share_text("<svg viewBox=\"0 0 18 18\"><path d=\"M0 0\"></path></svg>");
  return frag(style_el(css), el("span").cls("icon").inner_html(icon),
              el("p").text(std::to_string(n.read())));
}

TEST(Markup, AnUnchangedStylesheetAndIconCostNothing) {
  Signal<int> n(0);
  HeadlessHost host;
  host.mount(component(Styled, n));
  EXPECT_EQ(host.find("span.icon")->inner_html,
            "<svg viewBox=\"0 0 18 18\"><path d=\"M0 0\"></path></svg>");
  EXPECT_NE(host.html().find(".a{color:red}"), std::string::npos);
  n.set(1);
  host.settle();
  EXPECT_EQ(host.runtime().last_patch_ops(), 1u);
  EXPECT_LT(host.runtime().last_patch_bytes(), 40u);
}

}  // namespace
}  // namespace tv::rx
