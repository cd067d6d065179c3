#pragma once
// How a transcription worker's language question reaches the always-mounted
// language dialog: the root installs the process-wide question channel once
// and a task on the loop puts each question into `language_request`.

#include <memory>

#include "media/lang_prompt/language_question.h"
#include "reactive/async/channel.h"
#include "reactive/async/task.h"
#include "reactive/runtime.h"
#include "reactive/signal.h"

namespace tv {

// Installs the channel on the first render and starts the forwarding task in
// the root's scope, into the root's `language_request`. A second root in the
// same process finds the channel taken and forwards nothing; once the root
// unmounts, questions are refused (the worker gets no answer at once).
void use_language_questions(rx::Cx& cx, rx::Signal<std::shared_ptr<LanguageRequest>> cell);

// Puts each question into `cell` until the channel closes. A newer question
// replaces one still open, whose worker then wakes with no answer (its reply
// is dropped with it).
rx::Task<void> forward_language_questions(rx::Channel<LanguageRequest> questions,
                                          rx::Signal<std::shared_ptr<LanguageRequest>> cell);

}  // namespace tv
