#include "ui/metadata/info_card.h"

#include <utility>

#include <fmt/format.h>

#include "base/unicode.h"
#include "media/library/video_info.h"
#include "media/video_details/video_date.h"
#include "reactive/reactive.h"
#include "ui/metadata/card_status.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

struct InfoState {
  rx::Signal<std::string> title, date, notes, status;
  rx::Signal<bool> busy, just_filled;
};

void save_title(const std::filesystem::path& video, const InfoState& s) {
  const std::string_view title = base::text::trim(s.title.peek());
  if (title.empty()) return;
  auto saved = set_video_title(video, title);
  s.status.set(saved.ok() ? std::string("Title saved.")
                          : fmt::format("Save failed: {}", saved.error().message()));
}

// Through the record's lock: an import stage writing info.json at the same
// moment keeps its update, and the date keeps ours.
void save_date(const std::filesystem::path& video, const InfoState& s) {
  const auto secs = parse_video_date(s.date.peek());
  if (!secs) {
    s.status.set("Invalid date");
    return;
  }
  if (!read_video_info(video)) return;  // no record: nothing to date, nothing said
  bool changed = false;
  auto saved = update_video_info(video, [&](VideoInfo& info) {
    changed = info.imported_at_unix != *secs;
    info.imported_at_unix = *secs;
    return changed;
  });
  if (!saved.ok())
    s.status.set(fmt::format("Save failed: {}", saved.error().message()));
  else
    s.status.set(changed ? "Date saved." : "");
}

void save_notes(const std::filesystem::path& video, const InfoState& s) {
  auto saved = set_private_notes(video, s.notes.peek());
  s.status.set(saved.ok() ? std::string("Notes saved.")
                          : fmt::format("Save failed: {}", saved.error().message()));
}

rx::Task<void> clear_just_filled_later(rx::Signal<bool> just_filled) {
  co_await rx::sleep_ms(kJustFilledMs);
  just_filled.set(false);
}

rx::Task<void> run_ai_fill(std::filesystem::path video, std::string hint, InfoState s,
                           rx::Signal<std::uint64_t> revision, MetadataServicesPtr services,
                           rx::Handle self) {
  auto job = rx::run_blocking([video, hint, services] { return services->ai_fill(video, hint); });
  auto joined = co_await job;
  if (!joined.ok()) {
    s.status.set(fmt::format("AI fill join err: {}", joined.error().message));
  } else if (!joined.value().ok()) {
    s.status.set(fmt::format("AI fill failed: {}", joined.value().error().chain()));
  } else {
    if (auto info = read_video_info(video)) {
      if (info->title) s.title.set(*info->title);
      s.date.set(video_import_date(info->imported_at_unix));
      s.notes.set(info->private_notes.value_or(""));
    }
    s.status.set("AI fill complete.");
    s.just_filled.set(true);
    self.spawn(clear_just_filled_later(s.just_filled));
    revision.set(revision.peek() + 1);
  }
  s.busy.set(false);
}

std::string with_flash(const char* cls, bool just_filled) {
  return just_filled ? std::string(cls) + " is-just-filled" : std::string(cls);
}

El labelled_row(const char* row_cls, const char* label, El field) {
  return el("div").cls(row_cls).children(
      el("span").cls("tb-label metadata-info-label").text(label), std::move(field));
}

}  // namespace

El InfoCard(rx::Cx& cx, const InfoCardProps& p) {
  // The props seed the fields once; later props never overwrite typing.
  const InfoState s{cx.signal<std::string>(p.title), cx.signal<std::string>(p.date),
                    cx.signal<std::string>(p.notes), cx.signal<std::string>(""),
                    cx.signal<bool>(false),          cx.signal<bool>(false)};
  const rx::Handle self = cx.handle();
  const std::filesystem::path video = p.video_path;
  const bool busy = s.busy.read();
  const bool flash = s.just_filled.read();

  auto ask = [s, video, revision = p.revision, services = p.services, self](Event&) {
    if (s.busy.peek()) return;
    s.busy.set(true);
    s.status.set("Asking Grok\u2026");
    self.spawn(run_ai_fill(video, s.title.peek(), s, revision, services, self));
  };

  return el("section").cls("metadata-card metadata-info-card").children(
      el("div").cls("metadata-card-head").children(
          el("div").cls("metadata-card-title-cluster").child(
              el("h3").cls("metadata-card-title").text("Info")),
          el("div").cls("metadata-card-head-actions").child(
              el("button")
                  .cls("tb-btn metadata-card-regen")
                  .attr("title", "Ask Grok to find the title, date, and notes via web search")
                  .flag("disabled", busy)
                  .text(busy ? "Asking AI\u2026" : "Ask AI to fill")
                  .on("click", ask))),
      labelled_row("metadata-info-row", "Title",
                   el("input")
                       .attr("type", "text")
                       .cls(with_flash("metadata-text-input", flash))
                       .bind_value(s.title)
                       .on("blur", [video, s](Event&) { save_title(video, s); })),
      // Titles alike ("honey bees live in colo…") are told apart by the file.
      p.file_name.empty() ? El()
                          : labelled_row("metadata-info-row", "File",
                                         el("span").cls("metadata-info-file").attr("title", p.file_name)
                                             .text(p.file_name)),
      labelled_row("metadata-info-row", "Date",
                   el("input")
                       .attr("type", "date")
                       .cls(with_flash("metadata-date-input", flash))
                       .bind_value(s.date)
                       .on("blur", [video, s](Event&) { save_date(video, s); })),
      labelled_row("metadata-info-row metadata-notes-row", "Notes",
                   el("textarea")
                       .attr("rows", "3")
                       .attr("placeholder", "Additional info about this video.")
                       .cls(with_flash("metadata-text-input metadata-notes-input", flash))
                       .bind_value(s.notes)
                       .on("blur", [video, s](Event&) { save_notes(video, s); })),
      card_status_line(s.status.read()));
}

}  // namespace tv
