/*
 * Drives the live-broadcast question through a headless page and reads what reaches the reply
 * slot. A test puts a prompt into the dialog's cell, settles the host so that the card is drawn,
 * clicks as a user would, and then looks at the slot, the cell and the page. The prompt carries
 * the reply end while the test keeps the slot, so an answer can still be read once the cell has
 * let the prompt go.
 */
#include "ui/import/live_duration_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "reactive/headless/headless_host.h"
#include "question_steps.h"
#include "reactive/reactive.h"

namespace tv {
namespace {

using rx::headless::HeadlessHost;
using test::choose_option;
using rx::headless::text_content;

using PromptCell = rx::Signal<std::optional<LiveDurationPrompt>>;

// One live broadcast waiting for its answer: the question and the end the
// download waits on.
struct Question {
  LiveDurationPrompt prompt;
  // Held apart from the prompt, so done and minutes stay readable after the cell is emptied.
  std::shared_ptr<LiveDurationReply::Slot> slot;
};

Question ask(std::string title) {
  auto [reply, slot] = make_live_duration_reply();
  // The reply moves into the prompt and the slot stays with the test. They were made as a pair, so
  // this slot shows the answer to this question alone.
  return {LiveDurationPrompt{std::move(title), std::move(reply)}, std::move(slot)};
}

struct Dialog : test::MountedQuestion<PromptCell, LiveDurationDialogProps> {
  Dialog() : MountedQuestion(LiveDurationDialog, "LiveDurationDialog") {}
};

TEST(LiveDurationDialog, DrawsNothingUntilAQuestionWaits) {
  Dialog d;
  EXPECT_EQ(d.host.find(".confirm-backdrop"), nullptr);
  // Stricter than the backdrop check: with no question waiting, not even an empty wrapper may be
  // drawn.
  EXPECT_EQ(d.host.find("div"), nullptr);
  Question q = ask("Launch <b>day</b> \"live\"");
  d.cell.set(q.prompt);
  d.host.settle();
  // The title is shown as text, inside the curly quotes.
  EXPECT_EQ(text_content(d.host.get(".confirm-message")),
            "\u201cLaunch <b>day</b> \"live\"\u201d is currently live. How much do you want to download?");
  EXPECT_EQ(d.host.find(".confirm-message b"), nullptr);
  EXPECT_EQ(text_content(d.host.get(".confirm-title")), "Live broadcast");
  EXPECT_EQ(text_content(d.host.get(".dd-trigger-label")), "Everything published so far");
  // A click beside the card answers the question, so clicks on the card and its texts must not
  // pass for one.
  for (const char* inside : {".confirm-card", ".confirm-title", ".confirm-message"}) d.host.click(d.host.get(inside));
  EXPECT_FALSE(q.slot->done);
}

TEST(LiveDurationDialog, AnswersTable) {
  struct Case {
    const char* name;
    std::function<void(HeadlessHost&)> act;
    // In minutes, so "First 4 hours" gives 4 * 60 = 240. Nothing stands for everything published
    // so far, which is also what a click beside the card sends, even after a length was chosen.
    LiveMinutes expected;
  } cases[] = {
      {"Download untouched", [](HeadlessHost& h) { h.click(h.get_text("Download")); }, std::nullopt},
      {"first hour", [](HeadlessHost& h) { choose_option(h, "First hour"); h.click(h.get_text("Download")); }, 60},
      {"first 4 hours", [](HeadlessHost& h) { choose_option(h, "First 4 hours"); h.click(h.get_text("Download")); }, 240},
      {"a length, then back to everything",
       [](HeadlessHost& h) {
         choose_option(h, "First 15 minutes");
         choose_option(h, "Everything published so far");
         h.click(h.get_text("Download"));
       },
       std::nullopt},
      {"a length, then a click beside the card",
       [](HeadlessHost& h) {
         choose_option(h, "First 2 hours");
         h.click(h.get(".confirm-backdrop"));
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dialog d;
    Question q = ask("Stream");
    d.cell.set(q.prompt);
    q.prompt = {};  // the cell holds the only copy now
    d.host.settle();
    c.act(d.host);
    // Checked before minutes, because an empty value is a real answer here and could not show by
    // itself that one was given.
    ASSERT_TRUE(q.slot->done);
    EXPECT_EQ(q.slot->minutes, c.expected);
    EXPECT_FALSE(d.cell.peek().has_value());
    EXPECT_EQ(d.host.find(".confirm-backdrop"), nullptr);
  }
}

TEST(LiveDurationDialog, ChoiceStaysForTheNextQuestionAndASecondAnswerChangesNothing) {
  Dialog d;
  Question first = ask("First stream");
  d.cell.set(first.prompt);
  d.host.settle();
  choose_option(d.host, "First hour");
  d.host.click(d.host.get_text("Download"));
  ASSERT_TRUE(first.slot->done);
  EXPECT_EQ(first.slot->minutes, 60u);

  // No question waits: answering again does nothing at all.
  answer_live_duration(d.cell, 15);
  EXPECT_EQ(first.slot->minutes, 60u);
  // An answered question shown again (a stale copy) cannot change its answer.
  d.cell.set(first.prompt);
  d.host.settle();
  d.host.click(d.host.get(".confirm-backdrop"));
  EXPECT_EQ(first.slot->minutes, 60u);

  // The dropdown keeps its choice between questions, so Download without touching it sends 60
  // again.
  Question second = ask("Second stream");
  d.cell.set(second.prompt);
  d.host.settle();
  EXPECT_EQ(text_content(d.host.get(".dd-trigger-label")), "First hour");
  d.host.click(d.host.get_text("Download"));
  ASSERT_TRUE(second.slot->done);
  EXPECT_EQ(second.slot->minutes, 60u);
}

}  // namespace
}  // namespace tv
