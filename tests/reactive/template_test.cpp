// Rows inserted one after another are cloned from a template: the page must
// end up with exactly what building each row directly gives, and the clones'
// nodes must answer to their ids (texts, attributes, listeners, input state).

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv::rx {
namespace {

using headless::DomNode;
using headless::HeadlessHost;

struct Item {
  int id;
  std::string label;
  bool done;
};

struct ListProps {
  Signal<std::vector<Item>> items;
  Signal<int> selected;
  std::vector<int>* clicked;
};

El ItemRow(const Item& item, bool selected, std::vector<int>* clicked) {
  static SharedText icon = share_text("<svg><path d=\"M0 0\"></path></svg>");
  auto id = std::to_string(item.id);
  return el("li")
      .key(id)
      .cls(selected ? "item selected" : "item")
      .attr("data-id", id)
      .children(el("span").cls("icon").inner_html(icon), el("b").text(item.label),
                el("input").attr("type", "checkbox").checked(item.done),
                el("input").cls("name").value(item.label),
                el("button")
                    .on("click", [clicked, n = item.id](Event&) { clicked->push_back(n); })
                    .text("Open " + id),
                text(item.done ? "done" : ""));
}

El List(Cx&, const ListProps& p) {
  std::vector<El> rows;
  for (const auto& item : p.items.read())
    rows.push_back(ItemRow(item, item.id == p.selected.read(), p.clicked));
  return el("ul").children_list(std::move(rows));
}

std::vector<Item> items(int from, int to) {
  std::vector<Item> v;
  for (int i = from; i <= to; ++i)
    v.push_back({i, "item \"" + std::to_string(i) + "\"", i % 3 == 0});
  return v;
}

TEST(Templates, ClonedRowsEqualDirectlyBuiltOnesAndAnswerToTheirIds) {
  std::vector<int> clicked;
  // The reference: every row built directly, in the first mount.
  ListProps all{Signal<std::vector<Item>>(items(1, 8)), Signal<int>(5), &clicked};
  HeadlessHost reference;
  reference.mount(component(List, all));

  // The same rows, inserted after the mount: from the second on, clones.
  ListProps grown{Signal<std::vector<Item>>(items(1, 2)), Signal<int>(5), &clicked};
  HeadlessHost host;
  host.mount(component(List, grown));
  grown.items.set(items(1, 4));
  host.settle();
  host.dom().op_counts.clear();
  grown.items.set(items(1, 8));
  host.settle();
  EXPECT_EQ(host.dom().op_counts[static_cast<int>(Op::InsertClone)], 4);
  EXPECT_EQ(host.dom().op_counts[static_cast<int>(Op::InsertNew)], 0);
  EXPECT_EQ(host.html(), reference.html());
  EXPECT_TRUE(host.get("li[data-id=5]")->has_class("selected"));
  EXPECT_TRUE(host.get("li[data-id=6] input")->checked);
  EXPECT_EQ(host.get("li[data-id=7] input.name")->value, "item \"7\"");

  // Texts, attributes and state of the clones change through their ids.
  for (auto* props : {&all, &grown}) {
    auto w = props->items.write();
    (*w)[6].label = "seventh";
    (*w)[6].done = true;
    props->selected.set(7);
  }
  reference.settle();
  host.settle();
  EXPECT_EQ(host.html(), reference.html());
  EXPECT_EQ(host.get("li[data-id=7] input.name")->value, "seventh");
  EXPECT_TRUE(host.get("li[data-id=7]")->has_class("selected"));

  // The listener came with the template.
  EXPECT_TRUE(host.click(host.get_text("Open 8")));
  EXPECT_EQ(clicked, std::vector<int>{8});
  EXPECT_TRUE(host.faults().empty());
}

// Rows whose shape differs in every insertion: a structure the program
// generates (here, one attribute name per row).
El Distinct(Cx&, const Signal<int>& count) {
  std::vector<El> rows;
  for (int i = 0; i < count.read(); ++i)
    rows.push_back(el("p")
                       .key(std::to_string(i))
                       .attr("data-k" + std::to_string(i % 600), "v")
                       .text(std::to_string(i)));
  return el("div").children_list(std::move(rows));
}

TEST(Templates, ManyShapesStartTheCacheOverWithoutLosingAClone) {
  Signal<int> count(1);
  HeadlessHost host;
  host.mount(component(Distinct, count));
  // Each shape is seen twice (i and i + 600), past the cache's limit.
  for (int n = 100; n <= 1400; n += 100) {
    count.set(n);
    host.settle();
    ASSERT_TRUE(host.faults().empty()) << host.faults().front();
  }
  EXPECT_GT(host.dom().op_counts[static_cast<int>(Op::DropTemplates)], 0);
  std::vector<DomNode*> ps = host.find_all("p");
  ASSERT_EQ(ps.size(), 1400u);
  for (int i : {0, 599, 600, 1399})
    EXPECT_EQ(headless::text_content(ps[i]), std::to_string(i)) << i;
  EXPECT_NE(host.find("p[data-k5]"), nullptr);
}

// Paragraphs of 40 words, each paragraph too large for a template of its
// own: the words inside it are cloned from one.
struct ParagraphsProps {
  Signal<int> count;
  Signal<int> active;
  std::vector<int>* clicked;
};

constexpr int kWordsEach = 40;

El Paragraphs(Cx&, const ParagraphsProps& p) {
  std::vector<El> paras;
  const int active = p.active.read();
  for (int n = 0; n < p.count.read(); ++n) {
    std::vector<El> words;
    for (int i = n * kWordsEach; i < (n + 1) * kWordsEach; ++i)
      words.push_back(el("span")
                          .id("w-" + std::to_string(i))
                          .cls(i == active ? "word active" : "word")
                          .attr("data-s", std::to_string(i * 10))
                          .on("click", [clicked = p.clicked, i](Event&) { clicked->push_back(i); })
                          .text("w" + std::to_string(i) + (i % 7 ? " " : " \"quoted\" ")));
    paras.push_back(el("div")
                        .key(std::to_string(n))
                        .cls("para")
                        .children(el("b").text("Speaker " + std::to_string(n)),
                                  el("div").cls("text").children_list(std::move(words))));
  }
  return el("section").children_list(std::move(paras));
}

// What building every node directly gives.
std::string paragraphs_html(int count, int active) {
  std::string out = "<section>";
  for (int n = 0; n < count; ++n) {
    out += "<div class=\"para\"><b>Speaker " + std::to_string(n) + "</b><div class=\"text\">";
    for (int i = n * kWordsEach; i < (n + 1) * kWordsEach; ++i)
      out += "<span id=\"w-" + std::to_string(i) + "\" class=\"" + (i == active ? "word active" : "word") +
             "\" data-s=\"" + std::to_string(i * 10) + "\">w" + std::to_string(i) +
             (i % 7 ? " " : " \"quoted\" ") + "</span>";
    out += "</div></div>";
  }
  return out + "</section>";
}

TEST(Templates, TheManyChildrenOfALargeSubtreeAreClonesThatAnswerToTheirIds) {
  std::vector<int> clicked;
  ParagraphsProps props{Signal<int>(1), Signal<int>(-1), &clicked};
  HeadlessHost host;
  host.mount(component(Paragraphs, props));
  host.dom().op_counts.clear();
  props.count.set(3);
  host.settle();
  ASSERT_TRUE(host.faults().empty()) << host.faults().front();
  // Two paragraphs, each one operation; the word's template was defined
  // with the first paragraph, before it.
  EXPECT_EQ(host.dom().op_counts[static_cast<int>(Op::InsertNew)], 2);
  EXPECT_EQ(host.dom().op_counts[static_cast<int>(Op::DefineTemplate)], 0);
  // A clone carries its ids, text, id and data-s, not its tag, class or
  // listener (a word written in full takes over 80 bytes).
  EXPECT_LT(host.runtime().last_patch_bytes(), 2u * kWordsEach * 65);
  EXPECT_EQ(host.html(), paragraphs_html(3, -1));

  props.active.set(95);
  host.settle();
  EXPECT_EQ(host.html(), paragraphs_html(3, 95));
  EXPECT_TRUE(host.click(host.get("#w-101")));
  EXPECT_EQ(clicked, std::vector<int>{101});
  EXPECT_TRUE(host.faults().empty());
}

}  // namespace
}  // namespace tv::rx
