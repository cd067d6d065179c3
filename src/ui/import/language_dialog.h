#pragma once
// The question a transcription asks when it could not detect the spoken
// language: which language, or that the video has no speech at all, or
// "later". The dialog is always mounted and draws nothing while no question
// waits; the chosen language and the no-speech mark stay between questions.

#include <memory>
#include <optional>
#include <string>

#include "media/lang_prompt/language_question.h"
#include "reactive/element.h"
#include "reactive/signal.h"

namespace tv {

struct LanguageDialogProps {
  rx::Signal<std::shared_ptr<LanguageRequest>> request;
  bool operator==(const LanguageDialogProps&) const = default;
};
rx::El LanguageDialog(rx::Cx& cx, const LanguageDialogProps& props);

// Takes the waiting question out of `request` (the dialog empties) and wakes
// its transcription with `answer`: a language code, "none" for a video
// without speech, or nothing for "later". Without a waiting question it does
// nothing, so a second click cannot answer twice.
void answer_language(const rx::Signal<std::shared_ptr<LanguageRequest>>& request,
                     std::optional<std::string> answer);

}  // namespace tv
