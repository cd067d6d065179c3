#include "ui/root/language_questions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "ui/import/language_dialog.h"

namespace tv {
namespace {

using rx::headless::HeadlessHost;
using rx::headless::text_content;
using RequestCell = rx::Signal<std::shared_ptr<LanguageRequest>>;
using Answer = std::optional<std::optional<std::string>>;

// The forwarding task and the dialog over one cell, as the root has them.
struct Forwarded {
  rx::Channel<LanguageRequest> questions;
  RequestCell cell;
};
Forwarded* g = nullptr;

rx::El Harness(rx::Cx& cx) {
  cx.once([&] {
    cx.spawn(forward_language_questions(g->questions, g->cell));
    return true;
  });
  return rx::component(LanguageDialog, LanguageDialogProps{g->cell}, "LanguageDialog");
}

TEST(LanguageQuestions, ANewerQuestionReplacesAnOpenOneWhoseWorkerWakesWithNoAnswer) {
  Forwarded f;
  g = &f;
  HeadlessHost host;
  host.mount(rx::component(Harness, "Harness"));
  LanguageQuestion first = make_language_question("First talk");
  LanguageQuestion second = make_language_question("Second talk");
  f.questions.send(std::move(first.request));
  host.settle();
  EXPECT_NE(text_content(host.get(".confirm-message")).find("First talk"), std::string::npos);

  f.questions.send(std::move(second.request));
  host.settle();
  EXPECT_EQ(first.answer.peek(), Answer(std::optional<std::string>()));
  EXPECT_NE(text_content(host.get(".confirm-message")).find("Second talk"), std::string::npos);
  EXPECT_EQ(second.answer.peek(), Answer());
  host.click(host.get_text("Transcribe"));
  EXPECT_EQ(second.answer.peek(), Answer("en"));
  EXPECT_EQ(host.find(".confirm-backdrop"), nullptr);
  f.questions.close();
  host.settle();
  host.runtime().unmount_all();
  g = nullptr;
}

// Mounts a root-like component with its own cell and installs the channel.
RequestCell* g_cell = nullptr;
rx::El InstallingRoot(rx::Cx& cx) {
  use_language_questions(cx, *g_cell);
  return rx::component(LanguageDialog, LanguageDialogProps{*g_cell}, "LanguageDialog");
}

TEST(LanguageQuestions, TheRootInstallsTheChannelWorkersAskThrough) {
  RequestCell cell;
  g_cell = &cell;
  HeadlessHost host;
  host.mount(rx::component(InstallingRoot, "InstallingRoot"));
  // A worker whose job is cancelled returns at once, after its question went
  // out: the question still reaches the dialog, and nothing waits on a thread.
  auto cancelled = std::make_shared<std::atomic<bool>>(true);
  EXPECT_EQ(ask_video_language("Cancelled talk", cancelled), std::nullopt);
  host.settle();
  EXPECT_EQ(text_content(host.get(".confirm-title")), "Which language?");
  EXPECT_NE(text_content(host.get(".confirm-message")).find("Cancelled talk"), std::string::npos);
  // The channel is the process's: a second root forwards nothing.
  EXPECT_FALSE(install_language_requests(base::Sender<LanguageRequest>()));
  host.runtime().unmount_all();
  // With the root gone nobody can answer: a worker asking now gets no answer
  // at once instead of waiting for good.
  EXPECT_EQ(ask_video_language("Late talk"), std::nullopt);
  g_cell = nullptr;
}

}  // namespace
}  // namespace tv
