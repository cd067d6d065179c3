#include "ui/metadata/info_card.h"

#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/unicode.h"
#include "media/library/video_info.h"
#include "media/video_details/video_date.h"
#include "reactive/reactive.h"
#include "ui/metadata/card_status.h"
#include "ui/metadata/metadata_follow.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

// One field's text. The field shows the saved value (the props, read from
// info.json on every render of the pane) until the user types; from then on
// it shows the typed text while that differs from the saved value it was
// typed over. A teammate's change shows at once in a field nobody types in;
// in one being typed in, the user's text stays and the card says so.
struct FieldText {
  rx::Signal<std::optional<std::string>> typed;
  std::shared_ptr<std::string> typed_over;  // the saved value when typing began

  bool editing() const { return typed.peek() && *typed.peek() != *typed_over; }
  std::string shown(const std::string& saved) const {
    const auto& t = typed.read();
    return t && *t != *typed_over ? *t : saved;
  }
  // Typed over something a teammate has replaced since.
  bool overtaken(const std::string& saved) const { return editing() && saved != *typed_over; }
  void type(std::string text, const std::string& saved) const {
    if (!editing()) *typed_over = saved;
    typed.set(std::move(text));
  }
  void settle() const { typed.set(std::nullopt); }
};

FieldText field_text(rx::Cx& cx) {
  return {cx.signal<std::optional<std::string>>(std::nullopt), cx.cell<std::string>()};
}

struct InfoState {
  FieldText title, date, notes;
  rx::Signal<std::string> status;
  rx::Signal<bool> busy, just_filled;
  rx::Signal<std::uint64_t> revision;

  // A save changed info.json: the pane reads it again.
  void saved() const { revision.set(revision.peek() + 1); }
};

// What a blur has to save: the typed text when it differs from the saved
// value. Leaving a field whose text is the saved one writes nothing, so a
// field left as it was never puts its old text back over a teammate's.
std::optional<std::string> to_save(const FieldText& f, std::string_view text, const std::string& saved,
                                   const InfoState& s) {
  if (!f.typed.peek() || text == saved) {
    f.settle();
    s.status.set("");
    return std::nullopt;
  }
  return std::string(text);
}

void save_title(const std::filesystem::path& video, const InfoState& s, const std::string& saved) {
  const std::string typed = s.title.typed.peek().value_or("");
  const std::string_view title = base::text::trim(typed);
  if (s.title.typed.peek() && title.empty()) return;  // a blank title is never stored
  const auto text = to_save(s.title, title, saved, s);
  if (!text) return;
  auto stored = set_video_title(video, *text);
  if (!stored.ok()) return s.status.set(fmt::format("Save failed: {}", stored.error().message()));
  s.title.settle();
  s.status.set("Title saved.");
  s.saved();
}

// Through the record's lock: an import stage writing info.json at the same
// moment keeps its update, and the date keeps ours.
void save_date(const std::filesystem::path& video, const InfoState& s, const std::string& saved) {
  const auto text = to_save(s.date, s.date.typed.peek().value_or(""), saved, s);
  if (!text) return;
  const auto secs = parse_video_date(*text);
  if (!secs) {
    s.status.set("Invalid date");
    return;
  }
  if (!read_video_info(video)) return;  // no record: nothing to date, nothing said
  bool changed = false;
  auto stored = update_video_info(video, [&](VideoInfo& info) {
    changed = info.imported_at_unix != *secs;
    info.imported_at_unix = *secs;
    return changed;
  });
  if (!stored.ok()) return s.status.set(fmt::format("Save failed: {}", stored.error().message()));
  s.date.settle();
  s.status.set(changed ? "Date saved." : "");
  if (changed) s.saved();
}

void save_notes(const std::filesystem::path& video, const InfoState& s, const std::string& saved) {
  const auto text = to_save(s.notes, s.notes.typed.peek().value_or(""), saved, s);
  if (!text) return;
  auto stored = set_private_notes(video, *text);
  if (!stored.ok()) return s.status.set(fmt::format("Save failed: {}", stored.error().message()));
  s.notes.settle();
  s.status.set("Notes saved.");
  s.saved();
}

// While the user types over a value a teammate has replaced since.
std::string overtaken_note(const InfoState& s, const InfoCardProps& p) {
  const struct {
    const FieldText& field;
    const std::string& saved;
    const char* name;
  } fields[] = {{s.title, p.title, "title"}, {s.date, p.date, "date"}, {s.notes, p.notes, "notes"}};
  for (const auto& f : fields)
    if (f.field.overtaken(f.saved))
      return fmt::format("A teammate changed the {} while you were typing; leaving the field saves your text.",
                         f.name);
  return {};
}

rx::Task<void> clear_just_filled_later(rx::Signal<bool> just_filled) {
  co_await rx::sleep_ms(kJustFilledMs);
  just_filled.set(false);
}

rx::Task<void> run_ai_fill(std::filesystem::path video, std::string hint, InfoState s,
                           MetadataServicesPtr services, rx::Handle self) {
  auto job = rx::run_blocking([video, hint, services] { return services->ai_fill(video, hint); });
  auto joined = co_await job;
  if (!joined.ok()) {
    s.status.set(fmt::format("AI fill join err: {}", joined.error().message));
  } else if (!joined.value().ok()) {
    s.status.set(fmt::format("AI fill failed: {}", joined.value().error().chain()));
  } else {
    // The fill's values replace whatever was typed: the fields show the file.
    for (const FieldText* f : {&s.title, &s.date, &s.notes}) f->settle();
    s.status.set("AI fill complete.");
    s.just_filled.set(true);
    self.spawn(clear_just_filled_later(s.just_filled));
    s.saved();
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
  const InfoState s{field_text(cx),          field_text(cx),         field_text(cx),
                    cx.signal<std::string>(""), cx.signal<bool>(false), cx.signal<bool>(false),
                    p.revision};
  const rx::Handle self = cx.handle();
  const std::filesystem::path video = p.video_path;
  auto following = cx.cell<bool>(false);
  if (!*following) {
    *following = true;
    cx.spawn(run_metadata_follow(video, p.revision));
  }
  const bool busy = s.busy.read();
  const bool flash = s.just_filled.read();

  auto ask = [s, video, services = p.services, self, title = s.title.shown(p.title)](Event&) {
    if (s.busy.peek()) return;
    s.busy.set(true);
    s.status.set("Asking Grok\u2026");
    self.spawn(run_ai_fill(video, title, s, services, self));
  };
  // The handlers of the latest render hold the latest saved values.
  auto text_field = [&](El field, const FieldText& f, const std::string& saved, auto save) {
    return std::move(field)
        .value(f.shown(saved))
        .on("input", [f, saved](Event& e) { f.type(e.value, saved); })
        .on("blur", [video, s, saved, save](Event&) { save(video, s, saved); });
  };
  const std::string note = overtaken_note(s, p);
  const std::string& status = s.status.read();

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
                   text_field(el("input").attr("type", "text").cls(with_flash("metadata-text-input", flash)),
                              s.title, p.title, save_title)),
      // Titles alike ("honey bees live in colo…") are told apart by the file.
      p.file_name.empty() ? El()
                          : labelled_row("metadata-info-row", "File",
                                         el("span").cls("metadata-info-file").attr("title", p.file_name)
                                             .text(p.file_name)),
      labelled_row("metadata-info-row", "Date",
                   text_field(el("input").attr("type", "date").cls(with_flash("metadata-date-input", flash)),
                              s.date, p.date, save_date)),
      labelled_row("metadata-info-row metadata-notes-row", "Notes",
                   text_field(el("textarea")
                                  .attr("rows", "3")
                                  .attr("placeholder", "Additional info about this video.")
                                  .cls(with_flash("metadata-text-input metadata-notes-input", flash)),
                              s.notes, p.notes, save_notes)),
      card_status_line(note.empty() ? status : note));
}

}  // namespace tv
