#include "ui/import/language_dialog.h"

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

using RequestCell = rx::Signal<std::shared_ptr<LanguageRequest>>;
// Nothing while unanswered; then the answer, itself nothing for "later".
using Answer = std::optional<std::optional<std::string>>;

// The transcription worker played by the test: its question goes straight
// into the cell, and its answer is looked at, not waited for, so no thread
// races the dialog (a real worker started before the channel was installed
// asked nobody, and the test waited for its question forever).
LanguageAnswer ask(const RequestCell& cell, std::string name) {
  LanguageQuestion q = make_language_question(std::move(name));
  cell.set(std::make_shared<LanguageRequest>(std::move(q.request)));
  return q.answer;
}

// What the page does when the box is clicked: the mark flips, then "input".
void toggle_no_speech(HeadlessHost& host) {
  auto* box = host.get("#no-speech-cb");
  box->checked = !box->checked;
  host.dispatch(box, "input");
}

// Without speech the dropdown stays in the card, hidden, holding its place:
// the card keeps its height and its buttons stay under the pointer.
bool dropdown_hidden(HeadlessHost& host) {
  const auto* wrapper = host.get(".dd")->parent;
  return *wrapper->attr("aria-hidden") == "true" &&
         wrapper->attr("style")->find("visibility: hidden") != std::string::npos;
}

struct Dialog : test::MountedQuestion<RequestCell, LanguageDialogProps> {
  Dialog() : MountedQuestion(LanguageDialog, "LanguageDialog") {}
};

TEST(LanguageDialog, DrawsNothingUntilAQuestionWaits) {
  Dialog d;
  EXPECT_EQ(d.host.find(".confirm-backdrop"), nullptr);
  EXPECT_EQ(d.host.find("input"), nullptr);
  auto answer = ask(d.cell, "Talk <i>one</i>");
  d.host.settle();
  EXPECT_EQ(text_content(d.host.get(".confirm-title")), "Which language?");
  EXPECT_EQ(text_content(d.host.get(".confirm-message")),
            "We couldn't detect the spoken language for Talk <i>one</i> -- its audio may start later in "
            "the clip. Pick the language to transcribe it.");
  EXPECT_EQ(d.host.find(".confirm-message i"), nullptr);
  EXPECT_EQ(text_content(d.host.get(".dd-trigger-label")), "English");
  EXPECT_FALSE(dropdown_hidden(d.host));
  EXPECT_EQ(*d.host.get("label")->attr("for"), "no-speech-cb");
  d.host.click(d.host.get(".confirm-card"));
  EXPECT_NE(d.cell.peek(), nullptr);
  EXPECT_EQ(answer.peek(), Answer());
  d.host.click(d.host.get_text("Later"));
  EXPECT_EQ(answer.peek(), Answer(std::optional<std::string>()));
}

TEST(LanguageDialog, NoSpeechSwapsTheDropdownForSkipTranscription) {
  Dialog d;
  auto answer = ask(d.cell, "Silent film");
  d.host.settle();
  choose_option(d.host, "Japanese");
  toggle_no_speech(d.host);
  EXPECT_TRUE(dropdown_hidden(d.host));
  EXPECT_EQ(d.host.find_text("Transcribe"), nullptr);
  EXPECT_EQ(*d.host.get_text("Skip transcription")->attr("class"), "primary");
  EXPECT_TRUE(d.host.get("#no-speech-cb")->checked);
  toggle_no_speech(d.host);
  EXPECT_EQ(d.host.find_text("Skip transcription"), nullptr);
  EXPECT_EQ(text_content(d.host.get(".dd-trigger-label")), "Japanese");
  d.host.click(d.host.get_text("Transcribe"));
  EXPECT_EQ(answer.peek(), Answer("ja"));
}

TEST(LanguageDialog, AnswersTable) {
  struct Case {
    const char* name;
    std::function<void(HeadlessHost&)> act;
    std::optional<std::string> expected;
  } cases[] = {
      {"Transcribe untouched", [](HeadlessHost& h) { h.click(h.get_text("Transcribe")); }, "en"},
      {"French", [](HeadlessHost& h) { choose_option(h, "French"); h.click(h.get_text("Transcribe")); }, "fr"},
      {"Finnish, the last", [](HeadlessHost& h) { choose_option(h, "Finnish"); h.click(h.get_text("Transcribe")); }, "fi"},
      {"no spoken word",
       [](HeadlessHost& h) {
         toggle_no_speech(h);
         h.click(h.get_text("Skip transcription"));
       },
       "none"},
      {"Later after choosing", [](HeadlessHost& h) { choose_option(h, "German"); h.click(h.get_text("Later")); }, std::nullopt},
      {"a click beside the card", [](HeadlessHost& h) { h.click(h.get(".confirm-backdrop")); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dialog d;
    auto answer = ask(d.cell, "Interview");
    d.host.settle();
    c.act(d.host);
    EXPECT_EQ(d.cell.peek(), nullptr);
    EXPECT_EQ(d.host.find(".confirm-backdrop"), nullptr);
    EXPECT_EQ(answer.peek(), Answer(c.expected));
  }
}

TEST(LanguageDialog, ChoicesStayForTheNextQuestionAndASecondAnswerChangesNothing) {
  Dialog d;
  auto first = ask(d.cell, "First");
  d.host.settle();
  choose_option(d.host, "Korean");
  toggle_no_speech(d.host);
  std::shared_ptr<LanguageRequest> stale = d.cell.peek();
  d.host.click(d.host.get_text("Skip transcription"));
  EXPECT_EQ(first.peek(), Answer("none"));

  // Nothing waits: answering again does nothing; a stale copy shown again
  // cannot change what its worker already received.
  answer_language(d.cell, "fr");
  EXPECT_EQ(d.cell.peek(), nullptr);
  d.cell.set(stale);
  d.host.settle();
  d.host.click(d.host.get_text("Later"));
  stale.reset();
  EXPECT_EQ(first.peek(), Answer("none"));

  auto second = ask(d.cell, "Second");
  d.host.settle();
  EXPECT_TRUE(d.host.get("#no-speech-cb")->checked);
  EXPECT_TRUE(dropdown_hidden(d.host));
  toggle_no_speech(d.host);
  EXPECT_EQ(text_content(d.host.get(".dd-trigger-label")), "Korean");
  d.host.click(d.host.get_text("Transcribe"));
  EXPECT_EQ(second.peek(), Answer("ko"));
}

}  // namespace
}  // namespace tv
