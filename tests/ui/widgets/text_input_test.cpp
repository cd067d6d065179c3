/*
 * Mounts UncontrolledInput and SearchField in a headless host, drives them with typed text, keys,
 * blur and clicks, and checks the resulting nodes, callbacks and signals. The input tests gather
 * callbacks in a Seen record, while the search tests watch the two signals of SearchFixture.
 * Records and signals are declared before the host that uses them, so they are destroyed after it.
 */
#include "ui/widgets/text_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv {
namespace {

using rx::headless::HeadlessHost;

// Keeps every callback value in order, so a test can tell a repeated or missing call from a right
// final value.
struct Seen {
  std::vector<std::string> inputs;
  std::vector<std::string> commits;
  int escapes = 0;
};

// The callbacks hold a reference to seen, so it must outlive any field mounted with these props.
UncontrolledInputProps recording(Seen& seen, bool multiline) {
  UncontrolledInputProps p;
  p.multiline = multiline;
  p.on_input = rx::Callback<void(std::string)>::of([&seen](std::string s) { seen.inputs.push_back(s); });
  p.on_commit = rx::Callback<void(std::string)>::of([&seen](std::string s) { seen.commits.push_back(s); });
  p.on_escape = rx::Callback<void()>::of([&seen] { ++seen.escapes; });
  return p;
}

// A parent whose text changes after the field was made.
rx::Signal<std::string>* g_parent_text = nullptr;
// Exposes its own signal through g_parent_text so the test can change it from outside. The new
// text reaches the child only as a changed initial_value.
rx::El Parent(rx::Cx& cx) {
  auto text = cx.signal<std::string>("first");
  g_parent_text = &*cx.cell<rx::Signal<std::string>>(text);
  UncontrolledInputProps p;
  p.initial_value = text.read();
  return rx::el("div").child(rx::component(UncontrolledInput, p, "UncontrolledInput"));
}

TEST(UncontrolledInput, ALaterInitialValueNeverReachesTheField) {
  HeadlessHost host;
  host.mount(rx::component(Parent, "Parent"));
  auto* input = host.get("input");
  EXPECT_EQ(input->value, "first");
  host.type(input, " typed");
  g_parent_text->set("second");
  // The parent's update must be processed first, or the checks below would pass without testing
  // anything.
  host.settle();
  EXPECT_EQ(host.get("input")->value, "first typed");
  // The same node shows that the field was kept, not rebuilt with the typed text copied over.
  EXPECT_EQ(host.get("input"), input);
}

TEST(UncontrolledInput, EnterCommitsOnlyInASingleLineFieldBlurAlways) {
  struct Case {
    bool multiline;
    std::vector<std::string> after_enter;
  } cases[] = {{false, {"abc"}}, {true, {}}};
  for (const Case& c : cases) {
    Seen seen;
    HeadlessHost host;
    host.mount(rx::component(UncontrolledInput, recording(seen, c.multiline), "UncontrolledInput"));
    auto* field = host.get(c.multiline ? "textarea" : "input");
    // input() replaces the whole value, whereas type() appends to it.
    host.input(field, "abc");
    host.key(field, "Enter");
    EXPECT_EQ(seen.commits, c.after_enter) << c.multiline;
    // Typed, then deleted down to empty: the blur commits the empty text.
    host.input(field, "");
    host.dispatch(field, "blur");
    // Stops the test here if nothing was committed, since back() on an empty vector is undefined.
    ASSERT_FALSE(seen.commits.empty());
    EXPECT_EQ(seen.commits.back(), "");
    // Enter and blur add no input events: only the two edits are recorded.
    EXPECT_EQ(seen.inputs, (std::vector<std::string>{"abc", ""}));
    host.key(field, "Escape");
    EXPECT_EQ(seen.escapes, 1);
  }
}

TEST(UncontrolledInput, AttributesOfBothVariants) {
  Seen seen;
  {
    HeadlessHost host;
    UncontrolledInputProps p = recording(seen, true);
    p.rows = 4;
    p.spellcheck = true;
    host.mount(rx::component(UncontrolledInput, p, "UncontrolledInput"));
    auto* area = host.get("textarea");
    EXPECT_EQ(*area->attr("rows"), "4");
    // attr() gives a null pointer for an absent attribute, so a textarea carries no type at all,
    // which differs from an empty one.
    EXPECT_EQ(area->attr("type"), nullptr);
    EXPECT_EQ(*area->attr("spellcheck"), "true");
  }
  {
    HeadlessHost host;
    UncontrolledInputProps p = recording(seen, true);
    host.mount(rx::component(UncontrolledInput, p, "UncontrolledInput"));
    // Without a rows value the attribute is left out.
    EXPECT_EQ(host.get("textarea")->attr("rows"), nullptr);
  }
  {
    HeadlessHost host;
    UncontrolledInputProps p = recording(seen, false);
    p.input_type = "email";
    host.mount(rx::component(UncontrolledInput, p, "UncontrolledInput"));
    auto* input = host.get("input");
    EXPECT_EQ(*input->attr("type"), "email");
    EXPECT_EQ(*input->attr("spellcheck"), "false");
    // Not given: written empty.
    for (const char* a : {"class", "placeholder", "title"}) EXPECT_EQ(*input->attr(a), "") << a;
  }
}

struct SearchFixture {
  rx::Signal<std::string> query{std::string("cat")};
  rx::Signal<std::string> scope{std::string("title")};
};

TEST(SearchField, TheDropdownAppearsOnlyWithScopes) {
  SearchFixture f;
  {
    HeadlessHost host;
    // An empty scope list leaves just the text box.
    host.mount(rx::component(SearchField, SearchFieldProps{{}, "Search", f.query, f.scope}, "SearchField"));
    EXPECT_NE(host.find(".search-field .search-field-input"), nullptr);
    EXPECT_EQ(host.find(".dd"), nullptr);
  }
  HeadlessHost host;
  host.mount(rx::component(
      SearchField,
      SearchFieldProps{{{"title", "Titles"}, {"all", "Title and transcript"}}, "Search", f.query, f.scope},
      "SearchField"));
  EXPECT_EQ(*host.get(".dd-trigger")->attr("title"), "Search scope");
  // The trigger shows the label of the current scope, here "Titles" for the value "title".
  EXPECT_EQ(rx::headless::text_content(host.get(".dd-trigger-label")), "Titles");
  host.click(host.get(".dd-trigger"));
  host.click(host.get_text("Title and transcript"));
  // Choosing an option stores its value, not its label.
  EXPECT_EQ(f.scope.peek(), "all");
}

TEST(SearchField, TypingWritesTheQueryEscapeEmptiesAndBlursTheBox) {
  SearchFixture f;
  HeadlessHost host;
  host.mount(rx::component(SearchField, SearchFieldProps{{}, "Search", f.query, f.scope}, "SearchField"));
  auto* box = host.get(".search-field-input");
  EXPECT_EQ(box->value, "cat");  // seeded from the query when made
  host.type(box, "s");
  EXPECT_EQ(f.query.peek(), "cats");
  host.focus(box);
  host.key(box, "Escape");
  EXPECT_EQ(f.query.peek(), "");
  // The box is looked up again, so the check also holds if its node was replaced.
  EXPECT_EQ(host.get(".search-field-input")->value, "");
  ASSERT_FALSE(host.scripts().empty());
  // The blur is requested as a script, which the host records, so the test compares the script
  // text.
  EXPECT_EQ(host.scripts().back(), "document.activeElement && document.activeElement.blur();");
}

}  // namespace
}  // namespace tv
