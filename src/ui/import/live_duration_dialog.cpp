#include "ui/import/live_duration_dialog.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "reactive/reactive.h"
#include "ui/import/question_card.h"
#include "ui/widgets/dropdown_flat.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

const std::vector<DropdownOption>& live_choices() {
  static const std::vector<DropdownOption> choices = {
      {"all", "Everything published so far"}, {"15", "First 15 minutes"},
      {"30", "First 30 minutes"},            {"60", "First hour"},
      {"120", "First 2 hours"},              {"240", "First 4 hours"},
  };
  return choices;
}

// "all" (or anything else that is not a whole unsigned 32-bit number) means
// no limit.
LiveMinutes parse_minutes(const std::string& value) {
  std::uint32_t n = 0;
  const char* end = value.data() + value.size();
  auto [p, ec] = std::from_chars(value.data(), end, n);
  if (value.empty() || ec != std::errc() || p != end) return std::nullopt;
  return n;
}

}  // namespace

void answer_live_duration(const rx::Signal<std::optional<LiveDurationPrompt>>& prompt,
                          LiveMinutes minutes) {
  if (!prompt.peek()) return;
  std::optional<LiveDurationPrompt> question = std::exchange(*prompt.write(), std::nullopt);
  // Copies of the question share its reply; the reply itself lets only the
  // first answer through, whichever copy gives it.
  std::shared_ptr<LiveDurationReply> reply = std::exchange(question->reply, nullptr);
  if (reply) reply->send(minutes);
}

El LiveDurationDialog(rx::Cx& cx, const LiveDurationDialogProps& props) {
  // Every hook runs on every render, question or not, so the hook order
  // never changes when a question comes or goes.
  rx::Signal<LiveMinutes> cap = cx.signal<LiveMinutes>(std::nullopt);
  auto prompt = props.prompt;
  auto choose = cx.callback<void(std::string)>([cap](std::string v) { cap.set(parse_minutes(v)); });
  auto dismiss = cx.callback<void()>([prompt] { answer_live_duration(prompt, std::nullopt); });
  const auto& question = props.prompt.read();
  if (!question) return El();
  DropdownFlatProps dropdown;
  dropdown.value = cap.read() ? std::to_string(*cap.read()) : "all";
  dropdown.options = live_choices();
  dropdown.width = "260px";
  dropdown.on_change = choose;
  std::vector<El> controls;
  controls.push_back(el("div").style("margin-top: 0.75rem;").child(
      rx::component(DropdownFlat, std::move(dropdown), "DropdownFlat")));
  std::vector<El> buttons;
  buttons.push_back(el("button").cls("primary").text("Download").on(
      "click", [prompt, cap](rx::Event&) { answer_live_duration(prompt, cap.peek()); }));
  return question_card(
      "Live broadcast",
      fmt::format("\u201c{}\u201d is currently live. How much do you want to download?", question->title),
      std::move(controls), std::move(buttons), dismiss);
}

}  // namespace tv
