/*
 * Draws the bar that switches the edited language, cleans the subtitles and translates them, and
 * runs the jobs behind it. A click raises the running flag and spawns a task, which hands a copy
 * of the subtitles to a blocking job, writes the result to its language's file and reports through
 * the shared state signals. The flag keeps a second job from starting, so both tasks lower it when
 * they finish, on failure too. A saved translation ends by making its language active; a saved
 * clean publishes its lines only if the language has not changed meanwhile.
 */
#include "ui/editor/subtitles/translate_bar.h"

#include <algorithm>

#include "base/log.h"
#include "clips/subtitle_passes/clean.h"
#include "clips/subtitle_passes/translate.h"
#include "reactive/async/blocking.h"
#include "reactive/async/channel.h"
#include "reactive/async/channel_sender.h"
#include "ui/editor/subtitles/clean_summary.h"
#include "ui/editor/subtitles/subtitle_cues.h"
#include "ui/widgets/dropdown_flat.h"

namespace tv {

using rx::El;
using rx::el;

// A static, because tasks keep the raw pointer across their suspensions. A job table passed in the
// props must likewise outlive every task started with it.
const SubtitleJobs& real_subtitle_jobs() {
  static const SubtitleJobs jobs{
      [](const SubtitlesFile& f, std::string_view name) { return translate_subtitles(f, name); },
      [](const SubtitlesFile& f, base::Sender<std::string> progress) {
        return clean_subtitles(f, std::move(progress));
      },
      [] { return fetch_translation_reach(); }};
  return jobs;
}

// Keeps the order of the code table, which also decides the default target. Variants whose code is
// not in the table have no effect.
std::vector<std::string> untranslated_languages(const std::vector<std::string>& variants) {
  std::vector<std::string> out;
  for (std::string_view code : kTranslateLanguageCodes)
    if (std::find(variants.begin(), variants.end(), code) == variants.end()) out.emplace_back(code);
  return out;
}

// Falls back in steps: the user's choice, then the first workable language other than the
// original, then the original itself. With en, de and fr offered, original en and no choice made,
// the result is de; if only en is workable, it is en.
std::optional<std::string> effective_translate_target(const std::string& chosen,
                                                      const std::vector<std::string>& offered,
                                                      std::string_view original,
                                                      const std::function<bool(const std::string&)>& workable) {
  if (std::find(offered.begin(), offered.end(), chosen) != offered.end() && workable(chosen)) return chosen;
  for (const std::string& code : offered)
    if (code != original && workable(code)) return code;
  for (const std::string& code : offered)
    if (workable(code)) return code;
  return std::nullopt;
}

namespace {

// The view points into `code`, so it must not outlive that object.
std::optional<std::string_view> as_view(const LanguageCode& code) {
  return code ? std::optional<std::string_view>(*code) : std::nullopt;
}

// Takes everything but the job table by value, since the task runs on after the click handler has
// returned and references into it would dangle.
rx::Task<void> run_translate_task(std::string code, SubtitlesFile copy, SubtitleEditTarget target,
                                  TranslateBarState state, const SubtitleJobs* jobs) {
  const std::string name = language_english_name(code);
  auto job = rx::run_blocking([jobs, copy = std::move(copy), name] { return jobs->translate(copy, name); });
  auto joined = co_await job;
  // Two layers can fail: the blocking job may not complete, or it completes with a translation
  // error. Only the second is shown to the user; the first, like a failed save, is just logged.
  if (!joined.ok()) {
    base::diag("clip-subtitles", "translate join err: {}", joined.error().message);
  } else if (!joined.value().ok()) {
    base::diag("clip-subtitles", "translate err: {}", joined.value().error().chain());
    state.translate_error.set(joined.value().error().message());
  } else {
    // Written before the language switches, so whatever reacts to the switch can already find the
    // file. If saving fails, the active language stays as it was.
    const auto saved = write_subtitles_file(target.video_uuid, target.clip_uuid, code,
                                            joined.value().value());
    if (!saved.ok()) {
      base::diag("clip-subtitles", "translate save err: {}", saved.error().chain());
    } else {
      target.active_language.set(code);
      // Counting up gives the signal a new value each time, which tells its readers that a
      // language file was added.
      state.languages_revision.set(state.languages_revision.peek() + 1);
    }
  }
  state.job_running.set(false);
}

using CleanJoined = rx::Joined<SubtitlesFile>;

// Awaits the clean job and hands its outcome over, so that the task reading
// the progress can run beside it.
rx::Task<void> await_clean_job(const SubtitleJobs* jobs, SubtitlesFile copy,
                               base::Sender<std::string> progress, rx::Channel<CleanJoined> done) {
  // The lambda is mutable so that it can move the sender out of its capture; a copy left behind
  // would keep the progress channel open longer.
  auto job = rx::run_blocking([jobs, copy = std::move(copy), progress = std::move(progress)]() mutable {
    return jobs->clean(copy, std::move(progress));
  });
  done.send(co_await job);
  // Closing after the send lets the receiver tell a delivered outcome from none at all.
  done.close();
}

rx::Task<void> run_clean_task(LanguageCode language, SubtitlesFile copy, SubtitleEditTarget target,
                              TranslateBarState state, const SubtitleJobs* jobs, rx::Handle tasks) {
  // The summary compares against the text before cleaning, and `copy` itself is moved into the
  // job.
  const SubtitlesFile before = copy;
  rx::Channel<std::string> progress;
  rx::Channel<CleanJoined> done;
  // The progress channel closes when the job lets go of its sender.
  tasks.spawn(await_clean_job(jobs, std::move(copy), rx::job_sender(progress), done));
  while (auto text = co_await progress.recv()) state.clean_progress.set(*text);
  // Read only once the progress channel has closed, so progress texts appear while the job runs
  // rather than after it.
  std::optional<CleanJoined> outcome = co_await done.recv();
  // A channel that closed without an outcome is turned into a join error, so one branch below
  // handles both cases.
  CleanJoined joined = outcome ? std::move(*outcome) : CleanJoined(rx::JoinError{"job cancelled"});
  // Progress takes precedence over the result in the bar, so it has to be cleared for the summary
  // to show.
  state.clean_progress.set(std::nullopt);
  if (!joined.ok()) {
    base::diag("clip-subtitles", "clean join err: {}", joined.error().message);
  } else {
    // Saved under the language the job started with, not the one active now, which may have
    // changed during the wait.
    const auto saved = write_subtitles_file(target.video_uuid, target.clip_uuid, as_view(language),
                                            joined.value());
    if (!saved.ok()) {
      base::diag("clip-subtitles", "clean save err: {}", saved.error().chain());
      // This early return skips the reset at the end, so it must lower the flag itself, or no
      // further job could start.
      state.job_running.set(false);
      co_return;
    }
    state.clean_result.set(clean_summary(before, joined.value()));
    if (target.active_language.peek() == language) {
      // After a language switch the result belongs to its own file only:
      // publishing it would let the next edit write it into another language.
      target.subtitles.set(std::move(joined.value()));
    }
  }
  state.job_running.set(false);
}

// A failure leaves `reach` empty, and the bar then offers every target as workable instead of
// blocking translation.
rx::Task<void> fetch_reach(const SubtitleJobs* jobs, rx::Signal<std::optional<TranslationReach>> reach) {
  auto job = rx::run_blocking([jobs] { return jobs->reach(); });
  auto joined = co_await job;
  if (!joined.ok())
    base::diag("clip-subtitles", "translations join err: {}", joined.error().message);
  else if (!joined.value().ok())
    base::diag("clip-subtitles", "translations err: {}", joined.value().error().chain());
  else
    reach.set(std::move(joined.value()).value());
}

// The user's next action takes away what the last job said.
void clear_messages(const TranslateBarState& state) {
  // Sets a signal only when it holds a message, so clearing an empty bar writes nothing.
  if (state.translate_error.peek()) state.translate_error.set(std::nullopt);
  if (state.clean_result.peek()) state.clean_result.set(std::nullopt);
}

}  // namespace

// A component of its own with callbacks that keep their identity: an edit
// that renders the step leaves the bar and its two dropdowns alone.
El TranslateBar(rx::Cx& cx, const TranslateBarProps& p) {
  const auto& target = p.target;
  const auto& state = p.state;
  const auto* jobs = p.jobs ? p.jobs : &real_subtitle_jobs();
  // The cell lasts across renders, so the bar asks for the reach once; a failed request is not
  // repeated by later renders.
  auto asked = cx.cell<bool>(false);
  if (!*asked && jobs->reach && !state.reach.peek()) {
    *asked = true;
    cx.spawn(fetch_reach(jobs, state.reach));
  }
  const LanguageCode& active = target.active_language.read();
  const bool running = state.job_running.read();
  const auto& progress = state.clean_progress.read();
  const auto& clean_result = state.clean_result.read();
  const auto& translate_error = state.translate_error.read();
  const auto& reach = state.reach.read();
  // What is translated is the language being edited; unknown, nothing is
  // marked (the backend tells the source from the words themselves).
  const std::string source = active.value_or(p.original);
  // Without a known reach or source language nothing can be ruled out, so each target counts as
  // workable.
  const auto workable = [&](const std::string& code) {
    return !reach || source.empty() || reach->can(source, code);
  };
  const std::vector<std::string> offered = untranslated_languages(p.variants);
  const auto chosen = effective_translate_target(state.translate_target.read(), offered, p.original, workable);

  // The empty value stands for the untranslated file: the dropdown shows it when no language is
  // active, and on_language maps it back to none.
  std::vector<DropdownOption> languages{{"", "Original", false}};
  for (const auto& code : p.variants) languages.push_back({code, language_label(code), false});
  std::vector<DropdownOption> targets;
  for (const auto& code : offered) {
    const bool can = workable(code);
    // Targets that cannot be reached stay in the list, disabled and with a suffix giving the
    // reason, instead of disappearing.
    targets.push_back({code, can ? language_english_name(code) : language_english_name(code) + kNeedsModelServer, !can});
  }

  // This does not look at the running flag, so the language can change under a job; that is why
  // run_clean_task compares languages before publishing.
  auto on_language = cx.callback<void(std::string)>([target, state](std::string v) {
    clear_messages(state);
    target.active_language.set(v.empty() ? LanguageCode{} : LanguageCode{v});
  });
  auto on_target = cx.callback<void(std::string)>([state](std::string v) {
    clear_messages(state);
    state.translate_target.set(std::move(v));
  });
  const bool can_translate = !running && chosen.has_value();
  auto on_translate = [target, state, jobs, tasks = p.tasks, can_translate, chosen](rx::Event&) {
    // Repeats the button's disabled condition, so a click event that still arrives starts nothing.
    if (!can_translate) return;
    clear_messages(state);
    // Stores the target that was shown, which may be a fallback, as the user's explicit choice.
    state.translate_target.set(*chosen);
    state.job_running.set(true);
    tasks.spawn(run_translate_task(*chosen, target.subtitles.peek(), target, state, jobs));
  };
  auto on_clean = [target, state, jobs, tasks = p.tasks](rx::Event&) {
    // Reads the flag at the time of the click, because the Clean button is not disabled while a
    // job runs.
    if (state.job_running.peek()) return;
    clear_messages(state);
    // Raised before the spawn, so another click on Clean already finds it set.
    state.job_running.set(true);
    tasks.spawn(run_clean_task(target.active_language.peek(), target.subtitles.peek(), target,
                               state, jobs, tasks));
  };
  // One place serves both texts: live progress while there is any, otherwise the last summary.
  const std::optional<std::string>& beside_clean = progress ? progress : clean_result;

  return el("div").cls("subtitles-translate-bar").children(
      el("div").cls("translate-row").children(
          el("span").cls("translate-label").text("Language"),
          rx::component(DropdownFlat,
                        DropdownFlatProps{active.value_or(""), std::move(languages), std::nullopt,
                                          std::nullopt, language_label(active), on_language, false},
                        "DropdownFlat"),
          el("button").cls("ghost")
              .attr("title", "Remove filler words, drop redundant lines, fix punctuation & rewrap "
                             "(keeps timing)")
              .text("Clean").on("click", on_clean),
          beside_clean ? el("span").cls("clean-progress muted").style("margin-left: var(--space-2);")
                             .text(*beside_clean)
                       : rx::nothing()),
      el("div").cls("translate-row").children(
          el("span").cls("translate-label").text("Translate to"),
          rx::component(DropdownFlat,
                        DropdownFlatProps{chosen.value_or(""), std::move(targets), std::nullopt,
                                          std::nullopt, std::string("Target language"), on_target,
                                          running},
                        "DropdownFlat"),
          el("button").cls("primary").flag("disabled", !can_translate)
              .text(running ? "Translating…" : "Translate").on("click", on_translate)),
      translate_error ? el("div").cls("translate-error").attr("role", "alert").text(*translate_error)
                      : rx::nothing());
}

El render_translate_bar(const TranslateBarProps& props) {
  return rx::component(TranslateBar, props, "TranslateBar");
}

}  // namespace tv
