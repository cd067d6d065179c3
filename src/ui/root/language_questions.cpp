#include "ui/root/language_questions.h"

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
  cx.once([&] {
    rx::Channel<LanguageRequest> questions;
    base::Sender<LanguageRequest> sender(
        [questions](LanguageRequest q) { return questions.send(std::move(q)); },
        [questions] { questions.close(); });
    if (install_language_requests(std::move(sender)))
      cx.spawn(forward_language_questions(questions, cell));
    return true;
  });
}

}  // namespace tv
