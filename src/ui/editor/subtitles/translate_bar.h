#pragma once
// The bar at the top of the subtitles step: which language file is edited,
// "Clean" (four language-model passes, with progress) and "Translate" into
// one of the thirteen languages. One job at a time; each works on its own
// copy and comes back only through the step's state.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "app/backend/translation_reach.h"
#include "base/sender.h"
#include "clips/subtitles_file.h"
#include "reactive/reactive.h"
#include "ui/editor/subtitles/subtitle_edit_saver.h"

namespace tv {

inline constexpr std::array<std::string_view, 13> kTranslateLanguageCodes = {
    "en", "es", "fr", "de", "it", "pt", "nl", "ja", "zh", "ko", "ru", "ar", "hi"};

// The language-model work, replaceable in tests. All run on the blocking pool.
struct SubtitleJobs {
  std::function<base::Result<SubtitlesFile>(const SubtitlesFile&, std::string_view language_name)>
      translate;
  std::function<SubtitlesFile(const SubtitlesFile&, base::Sender<std::string> progress)> clean;
  // Which translations can work; unset, every one is offered as workable.
  std::function<base::Result<TranslationReach>()> reach;
};
const SubtitleJobs& real_subtitle_jobs();

struct TranslateBarState {
  rx::Signal<std::string> translate_target{std::string("es")};
  rx::Signal<bool> job_running{false};
  rx::Signal<std::optional<std::string>> clean_progress;
  // Why the last translation failed (no offline pair for the language, an
  // unreachable server), shown under the picker until the user's next action.
  rx::Signal<std::optional<std::string>> translate_error;
  // What the last clean changed, shown beside Clean until the next action.
  rx::Signal<std::optional<std::string>> clean_result;
  // Which translations can work, once the backend has said; unknown before.
  rx::Signal<std::optional<TranslationReach>> reach;
  rx::Signal<std::uint64_t> languages_revision{0};
  bool operator==(const TranslateBarState&) const = default;
};

// Beside a target language that cannot work (no model server, no offline pair).
inline constexpr const char* kNeedsModelServer = " — needs a model server";

// The table's codes without a translation file yet, in table order.
std::vector<std::string> untranslated_languages(const std::vector<std::string>& variants);
// The target Translate uses: the chosen one while it is still offered and
// can work, else the first offered that can work and is not the original's
// language (`original`, "" when unknown), so a translation is never silently
// replaced, never lands on the language the clip already speaks, and never
// on one that cannot work. Only when every workable one is the original's is
// that one taken; none when none can work.
std::optional<std::string> effective_translate_target(
    const std::string& chosen, const std::vector<std::string>& offered, std::string_view original,
    const std::function<bool(const std::string&)>& workable = [](const std::string&) { return true; });

struct TranslateBarProps {
  SubtitleEditTarget target;
  TranslateBarState state;
  std::vector<std::string> variants;  // the clip folder's language codes, sorted
  std::string original;               // the untranslated subtitles' language, "" when unknown
  const SubtitleJobs* jobs = nullptr;
  rx::Handle tasks;  // the step: its jobs end with it
  bool operator==(const TranslateBarProps&) const = default;
};
rx::El render_translate_bar(const TranslateBarProps& props);

}  // namespace tv
