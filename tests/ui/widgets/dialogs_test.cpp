/*
 * Drives the confirm and prompt dialogs in a headless host and checks what clicks, keys and blur
 * report. The props builders wire the callbacks to a Calls record owned by the test, and the tests
 * compare that record after the events.
 */
#include "ui/widgets/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv {
namespace {

using rx::headless::HeadlessHost;

struct Calls {
  int cancel = 0;
  int confirm = 0;
  std::vector<std::string> confirmed;
};

// The fields are filled by position: the confirm label comes before the cancel label, but the
// cancel callback before the confirm one. Both callbacks have the same type, so swapping them
// would still compile. calls is held by reference and must outlive the dialog.
ConfirmDialogProps confirm_props(Calls& calls, bool danger) {
  return {"Delete clips?", "This cannot be undone.", "Delete", "Keep", danger,
          rx::Callback<void()>::of([&calls] { ++calls.cancel; }),
          rx::Callback<void()>::of([&calls] { ++calls.confirm; })};
}

PromptDialogProps prompt_props(Calls& calls) {
  return {"New collection", "Name", "Create", "Cancel",
          rx::Callback<void()>::of([&calls] { ++calls.cancel; }),
          rx::Callback<void(std::string)>::of(
              [&calls](std::string s) { calls.confirmed.push_back(std::move(s)); })};
}

TEST(ConfirmDialog, ClicksInsideTheCardStayThereTheBackdropCancelsOnce) {
  Calls calls;
  HeadlessHost host;
  host.mount(rx::component(ConfirmDialog, confirm_props(calls, false), "ConfirmDialog"));
  for (const char* inside : {".confirm-card", ".confirm-title", ".confirm-message", ".confirm-actions"})
    host.click(host.get(inside));
  EXPECT_EQ(calls.cancel, 0);
  EXPECT_EQ(calls.confirm, 0);
  host.click(host.get(".confirm-backdrop"));
  EXPECT_EQ(calls.cancel, 1);
  // Cancelling leaves the dialog mounted, so its buttons still work: "Keep" takes the cancel count
  // from 1 to 2, and "Delete" makes the first confirm.
  host.click(host.get_text("Keep"));
  host.click(host.get_text("Delete"));
  EXPECT_EQ(calls.cancel, 2);
  EXPECT_EQ(calls.confirm, 1);
}

TEST(ConfirmDialog, ButtonClassesFollowDanger) {
  for (bool danger : {true, false}) {
    Calls calls;
    HeadlessHost host;
    host.mount(rx::component(ConfirmDialog, confirm_props(calls, danger), "ConfirmDialog"));
    EXPECT_EQ(*host.get_text("Delete")->attr("class"), danger ? "danger" : "primary");
    EXPECT_EQ(*host.get_text("Keep")->attr("class"), "ghost");
    EXPECT_EQ(host.find_all(".confirm-actions button").size(), 2u);
  }
}

TEST(PromptDialog, BlankTextNeverConfirms) {
  Calls calls;
  HeadlessHost host;
  host.mount(rx::component(PromptDialog, prompt_props(calls), "PromptDialog"));
  auto* create = host.get_text("Create");
  EXPECT_NE(create->attr("disabled"), nullptr);
  auto* input = host.get(".confirm-input");
  EXPECT_EQ(host.dom().focused(), input);  // takes the focus when shown
  // Three spaces trim to nothing, so the button stays disabled. Enter, blur and a click on the
  // button are then tried in turn.
  host.input(input, "   ");
  EXPECT_NE(host.get_text("Create")->attr("disabled"), nullptr);
  host.key(input, "Enter");
  host.dispatch(input, "blur");
  host.click(host.get_text("Create"));
  EXPECT_TRUE(calls.confirmed.empty());
}

TEST(PromptDialog, EveryWayOfConfirmingGivesTheTrimmedWord) {
  enum class Way { Button, Enter, Blur };
  for (Way way : {Way::Button, Way::Enter, Way::Blur}) {
    Calls calls;
    HeadlessHost host;
    host.mount(rx::component(PromptDialog, prompt_props(calls), "PromptDialog"));
    auto* input = host.get(".confirm-input");
    // The padding holds a no-break space and a tab besides plain spaces, so trimming has to know
    // more than the ASCII space to leave "Trips".
    host.input(input, " \u00a0Trips\t ");
    EXPECT_EQ(host.get_text("Create")->attr("disabled"), nullptr);
    switch (way) {
      case Way::Button: host.click(host.get_text("Create")); break;
      case Way::Enter: host.key(input, "Enter"); break;
      case Way::Blur: host.dispatch(input, "blur"); break;
    }
    // A list of one proves that the chosen way confirmed once and not twice.
    EXPECT_EQ(calls.confirmed, std::vector<std::string>{"Trips"}) << static_cast<int>(way);
    EXPECT_EQ(calls.cancel, 0);
  }
}

TEST(PromptDialog, StartsEmptyAtEveryMount) {
  Calls calls;
  HeadlessHost host;
  host.mount(rx::component(PromptDialog, prompt_props(calls), "PromptDialog"));
  host.input(host.get(".confirm-input"), "first");
  // Unmounting drops the typed text with the component's state, so the second mount must not show
  // "first", and its button is disabled again.
  host.runtime().unmount_all();
  host.mount(rx::component(PromptDialog, prompt_props(calls), "PromptDialog"));
  EXPECT_EQ(host.get(".confirm-input")->value, "");
  EXPECT_NE(host.get_text("Create")->attr("disabled"), nullptr);
}

}  // namespace
}  // namespace tv
