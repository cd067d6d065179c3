#include "ui/root/language_questions.h"

#include <atomic>
#include <utility>

#include "base/sender.h"
#include "reactive/reactive.h"

namespace tv {

rx::Task<void> forward_language_questions(rx::Channel<LanguageRequest> questions,
                                          rx::Signal<std::shared_ptr<LanguageRequest>> cell) {
  while (auto question = co_await questions.recv())
    cell.set(std::make_shared<LanguageRequest>(std::move(*question)));
}

void use_language_questions(rx::Cx& cx, rx::Signal<std::shared_ptr<LanguageRequest>> cell) {
  // Refuses questions once the root is gone. The sender stays installed for
  // the process and is never closed: closing would wake the ended task
  // through a loop that may be gone by then (the sender dies at exit).
  auto mounted = cx.once([&] {
    auto alive = std::make_shared<std::atomic<bool>>(true);
    rx::Channel<LanguageRequest> questions;
    base::Sender<LanguageRequest> sender([questions, alive](LanguageRequest q) {
      return alive->load() && questions.send(std::move(q));
    });
    if (install_language_requests(std::move(sender)))
      cx.spawn(forward_language_questions(questions, cell));
    return alive;
  });
  cx.on_unmount([mounted] { *mounted = false; });
}

}  // namespace tv
