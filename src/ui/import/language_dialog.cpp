/*
 * Asks which language to transcribe when a request is present, and sends back exactly one of three
 * kinds of answer: a language code, "none" for no speech, or nothing for later. The request signal
 * doubles as the dialog's visibility, so answering empties it and the card goes away. The
 * selection and the checkbox are component state, combined only when the main button is clicked.
 */
#include "ui/import/language_dialog.h"

#include <string>
#include <utility>
#include <vector>

#include "reactive/reactive.h"
#include "ui/import/question_card.h"
#include "ui/widgets/dropdown_flat.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

// Built once on first use, each entry pairing the code that is sent with the name that is shown.
// "none" must not become a code here, as the dialog uses it to say there is no speech.
const std::vector<DropdownOption>& languages() {
  static const std::vector<DropdownOption> list = {
      {"en", "English"},   {"es", "Spanish"}, {"fr", "French"},    {"de", "German"},
      {"it", "Italian"},   {"pt", "Portuguese"}, {"nl", "Dutch"},  {"ja", "Japanese"},
      {"ko", "Korean"},    {"zh", "Chinese"}, {"ru", "Russian"},   {"ar", "Arabic"},
      {"hi", "Hindi"},     {"tr", "Turkish"}, {"pl", "Polish"},    {"uk", "Ukrainian"},
      {"sv", "Swedish"},   {"no", "Norwegian"}, {"da", "Danish"},  {"fi", "Finnish"},
  };
  return list;
}

}  // namespace

void answer_language(const rx::Signal<std::shared_ptr<LanguageRequest>>& request,
                     std::optional<std::string> answer) {
  // A second click after the question was answered finds an empty signal and does nothing.
  if (!request.peek()) return;
  // Takes the question out of the signal before replying, so whatever the reply sets off already
  // sees the dialog as closed. The local pointer keeps the request alive until the reply is sent.
  std::shared_ptr<LanguageRequest> question = std::exchange(*request.write(), nullptr);
  // The reply lets only its first answer through, should another holder of
  // the question have answered already.
  question->reply.send(std::move(answer));
}

El LanguageDialog(rx::Cx& cx, const LanguageDialogProps& props) {
  // Every hook runs on every render, question or not, so the hook order
  // never changes when a question comes or goes.
  rx::Signal<std::string> language = cx.signal<std::string>("en");
  rx::Signal<bool> no_speech = cx.signal<bool>(false);
  auto request = props.request;
  auto choose = cx.callback<void(std::string)>([language](std::string code) { language.set(std::move(code)); });
  // An empty answer means the choice is postponed, which is different from "none". The same
  // callback serves the Later button and the card itself.
  auto later = cx.callback<void()>([request] { answer_language(request, std::nullopt); });
  const std::shared_ptr<LanguageRequest>& question = props.request.read();
  if (!question) return El();

  // Read once, so the dropdown's visibility, the button's text and the answer it sends all follow
  // the same value within a render.
  const bool silent = no_speech.read();
  std::vector<El> controls;
  controls.push_back(
      el("div")
          .style("margin-top: 0.75rem; display: flex; align-items: center; gap: 0.5rem;")
          .children(el("input")
                        .attr("type", "checkbox")
                        .id("no-speech-cb")
                        .checked(silent)
                        .on("input", [no_speech](rx::Event& e) { no_speech.set(e.value == "true"); }),
                    el("label")
                        .attr("for", "no-speech-cb")
                        .style("cursor: pointer; user-select: none;")
                        .text("No spoken word in this video")));
  // Hidden, not removed, when there is no speech: the card keeps its height,
  // so its buttons stay under the pointer that ticked the box.
  DropdownFlatProps dropdown;
  // The dropdown is controlled: it shows the signal's value, and a choice comes back through
  // `choose`. Ticking the box leaves that value alone, so unticking it brings the earlier choice
  // back.
  dropdown.value = language.read();
  dropdown.options = languages();
  dropdown.width = "260px";
  dropdown.on_change = choose;
  controls.push_back(el("div")
                         .style(silent ? "margin-top: 0.75rem; visibility: hidden;" : "margin-top: 0.75rem;")
                         .attr("aria-hidden", silent ? "true" : "false")
                         .child(rx::component(DropdownFlat, std::move(dropdown), "DropdownFlat")));
  std::vector<El> buttons;
  buttons.push_back(el("button").cls("ghost").text("Later").on("click", [later](rx::Event&) { later(); }));
  buttons.push_back(
      el("button")
          .cls("primary")
          .text(silent ? "Skip transcription" : "Transcribe")
          .on("click", [request, language, silent](rx::Event&) {
            // `silent` is the value from the render that labelled the button, so the answer
            // matches the text the user clicked. The language is read at the click instead.
            answer_language(request, silent ? std::string("none") : language.peek());
          }));
  // The question is dereferenced for its name here, which the early return for a missing request
  // makes possible.
  return question_card("Which language?",
                       "We couldn't detect the spoken language for " + question->display_name +
                           " -- its audio may start later in the clip. Pick the language to transcribe it.",
                       std::move(controls), std::move(buttons), later);
}

}  // namespace tv
