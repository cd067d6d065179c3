/*
 * Opens the flat dropdown in a headless host and checks the trigger text, the item classes and
 * check marks, and the values passed to on_change. A Picker builds the props and records those
 * values without feeding them back, so the value prop stays what the test gave. The menu is in the
 * tree while the dropdown is open, and its absence is how the tests see a closed one.
 */
#include "ui/widgets/dropdown_flat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv {
namespace {

using rx::headless::HeadlessHost;
using rx::headless::text_content;

// on_change captures this, so a Picker must stay in place and outlive the host that holds its
// props.
struct Picker {
  std::vector<std::string> changes;
  DropdownFlatProps props(std::string value, std::vector<DropdownOption> options) {
    DropdownFlatProps p;
    p.value = std::move(value);
    p.options = std::move(options);
    p.on_change = rx::Callback<void(std::string)>::of([this](std::string v) { changes.push_back(v); });
    return p;
  }
};

TEST(DropdownFlat, TriggerTextAndMarksTable) {
  // item_classes and checks have one entry per option, in option order. With the value "a" on two
  // options both are marked, while the trigger takes the first label, "First". An option that is
  // selected and disabled gets the disabled class without selected, yet keeps its check mark.
  struct Case {
    const char* name;
    std::string value;
    std::vector<DropdownOption> options;
    std::optional<std::string> placeholder;
    std::string trigger;
    std::vector<std::string> item_classes;
    std::vector<std::string> checks;
  } cases[] = {
      {"value not among the options, placeholder", "zz", {{"a", "A"}, {"b", "B"}}, "Pick one", "Pick one",
       {"dd-item", "dd-item"}, {"", ""}},
      {"value not among the options, no placeholder", "zz", {{"a", "A"}}, std::nullopt, "", {"dd-item"}, {""}},
      {"two options with the same value", "a", {{"a", "First"}, {"a", "Second"}, {"b", "B"}}, std::nullopt,
       "First", {"dd-item selected", "dd-item selected", "dd-item"}, {"✓", "✓", ""}},
      {"selected and disabled", "a", {{"a", "A", true}, {"b", "B"}}, std::nullopt, "A",
       {"dd-item disabled", "dd-item"}, {"✓", ""}},
      {"no options", "a", {}, std::nullopt, "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picker picker;
    DropdownFlatProps p = picker.props(c.value, c.options);
    p.placeholder = c.placeholder;
    HeadlessHost host;
    host.mount(rx::component(DropdownFlat, p, "DropdownFlat"));
    EXPECT_EQ(text_content(host.get(".dd-trigger-label")), c.trigger);
    EXPECT_EQ(host.find(".dd-menu"), nullptr);
    host.click(host.get(".dd-trigger"));
    EXPECT_EQ(*host.get(".dd-trigger")->attr("class"), "dd-trigger open");
    std::vector<std::string> classes, checks;
    for (auto* item : host.find_all(".dd-menu button")) {
      classes.push_back(*item->attr("class"));
      checks.push_back(text_content(rx::headless::query(item, ".dd-item-check")));
    }
    EXPECT_EQ(classes, c.item_classes);
    EXPECT_EQ(checks, c.checks);
    // Closing through the backdrop is not a choice, so no change may have been recorded by the end
    // of the row.
    host.click(host.get(".dd-backdrop"));
    EXPECT_EQ(host.find(".dd-menu"), nullptr);
    EXPECT_TRUE(picker.changes.empty());
  }
}

TEST(DropdownFlat, ChoosingCallsOnceAndClosesDisabledChoicesDoNothing) {
  Picker picker;
  HeadlessHost host;
  host.mount(rx::component(DropdownFlat, picker.props("a", {{"a", "A"}, {"b", "B", true}}), "DropdownFlat"));
  host.click(host.get(".dd-trigger"));
  host.click(host.find_all(".dd-menu button")[1]);
  EXPECT_TRUE(picker.changes.empty());
  EXPECT_NE(host.find(".dd-menu"), nullptr);     // still open
  host.click(host.find_all(".dd-menu button")[0]);  // the option already chosen
  // Choosing the current value again is reported like another choice. The single entry also shows
  // that the disabled option added nothing.
  EXPECT_EQ(picker.changes, std::vector<std::string>{"a"});
  EXPECT_EQ(host.find(".dd-menu"), nullptr);
  // A second click on the trigger closes what the first opened.
  host.click(host.get(".dd-trigger"));
  host.click(host.get(".dd-trigger"));
  EXPECT_EQ(host.find(".dd-menu"), nullptr);
}

TEST(DropdownFlat, DisabledNeverOpensWidthStyle) {
  Picker picker;
  DropdownFlatProps p = picker.props("a", {{"a", "A"}});
  p.disabled = true;
  // The width text goes into the style as given, unit included: "260px" becomes "width: 260px;".
  p.width = "260px";
  HeadlessHost host;
  host.mount(rx::component(DropdownFlat, p, "DropdownFlat"));
  auto* trigger = host.get(".dd-trigger");
  EXPECT_EQ(*trigger->attr("class"), "dd-trigger disabled");
  EXPECT_NE(trigger->attr("disabled"), nullptr);
  EXPECT_EQ(*trigger->attr("style"), "width: 260px;");
  host.dispatch(trigger, "click");
  EXPECT_EQ(host.find(".dd-menu"), nullptr);

  // A second host keeps this trigger apart from the disabled one, which is still mounted in the
  // first.
  HeadlessHost plain;
  plain.mount(rx::component(DropdownFlat, picker.props("a", {{"a", "A"}}), "DropdownFlat"));
  EXPECT_EQ(*plain.get(".dd-trigger")->attr("style"), "");
}

}  // namespace
}  // namespace tv
