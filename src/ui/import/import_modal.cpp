/*
 * Builds the import dialog and routes its two sources: a typed link goes straight to a callback,
 * while a chosen file is first imported by a background job. The link, section times and pane
 * visibility live in signals owned by the component, and the input fields write to them as the
 * user types. Click handlers read the current values when they run, then close the dialog through
 * the shared `open` signal. Cancelling the file chooser is the one path that leaves it open.
 */
#include "ui/import/import_modal.h"

#include "base/unicode.h"
#include "base/log.h"
#include "media/import/picked_file.h"
#include "media/import/time_code.h"
#include "reactive/reactive.h"
#include "ui/common/file_patterns.h"
#include "ui/common/stop_propagation.h"
#include "ui/widgets/text_input.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

// The pick's copy, record, cover and thumbnail run as one job on the blocking
// pool, so the window keeps painting; closing the dialog meanwhile drops only
// this task, never the job, so no import is left half made.
rx::Task<void> import_picked_file(rx::Signal<bool> open,
                                  rx::Callback<void(std::filesystem::path)> on_imported,
                                  rx::Callback<void(std::string)> on_failed) {
  auto picked = co_await desktop::choose_files(media_file_dialog());
  if (picked.empty()) co_return;  // cancelled: the dialog stays
  // Only the first path is used, whatever the chooser returns.
  const std::filesystem::path path = picked.front();
  // The path is captured by copy, so the job still has it if this task is dropped while waiting.
  auto job = rx::run_blocking([path] { return import_picked_path(path); });
  auto joined = co_await job;
  // There are four endings. A job that did not complete is only logged; an import error goes to
  // on_failed as text; a path goes to on_imported; and a success without a path calls neither. All
  // four then close the dialog.
  if (!joined.ok())
    base::diag("import-modal", "import job failed: {}", joined.error().message);
  else if (const auto& outcome = joined.value(); !outcome.ok())
    on_failed(outcome.error().message());
  else if (outcome.value())
    on_imported(*outcome.value());
  open.set(false);
}

}  // namespace

desktop::FileDialogOptions media_file_dialog() {
  desktop::FileDialogOptions options = open_one_file_dialog(
      "Media", {"mp4", "m4v", "mov", "webm", "mkv", "jpg",  "jpeg", "png", "gif",
                "webp", "heic", "heif", "tiff", "bmp", "mp3", "wav",  "m4a", "aac",
                "ogg", "oga", "opus", "flac", "aiff", "aif", "wma"});
  // The chooser is a window of its own: its title bar says what it is for,
  // as the card it opens from does.
  options.title = "Import media";
  return options;
}


El ImportModal(rx::Cx& cx, const ImportModalProps& p) {
  auto url = cx.signal<std::string>("");
  auto from_text = cx.signal<std::string>("");
  auto to_text = cx.signal<std::string>("");
  auto show_section = cx.signal<bool>(false);
  const rx::Signal<bool> open = p.open;
  const auto on_link = p.on_link;
  const auto on_imported = p.on_imported;
  const auto on_failed = p.on_failed;
  const rx::Handle self = cx.handle();

  // Computed on each render from the live text, so the Import button is disabled while the field
  // holds nothing but spaces.
  const bool blank = base::text::trim(url.read()).empty();
  // Trims and tests the link again at the click, since the text may have changed since the last
  // render. The callback runs before the dialog closes.
  auto start_link = [=](Event&) {
    std::string link(base::text::trim(url.peek()));
    if (link.empty()) return;
    // Both time texts are passed even when the section pane is folded away, so hiding it does not
    // cancel a section already typed.
    on_link(std::move(link), section_from_fields(from_text.peek(), to_text.peek()));
    open.set(false);
  };
  // Each call registers a callback with the component, so the calls below must keep their number
  // and order. The reference to `cx` is used during this render only; the callback itself holds
  // just the signal.
  auto setter = [&cx](rx::Signal<std::string> s) {
    return cx.callback<void(std::string)>([s](std::string t) { s.set(std::move(t)); });
  };

  // Hooks: called on every render, whether or not the pane is shown.
  const auto set_url = setter(url);
  const auto set_from = setter(from_text);
  const auto set_to = setter(to_text);

  UncontrolledInputProps link_field;
  link_field.cls = "import-url-input";
  link_field.placeholder = "https://…";
  // Only a starting value: the input keeps its own text afterwards, and edits come back through
  // on_input.
  link_field.initial_value = url.peek();
  link_field.on_input = set_url;

  // The placeholder is passed on as a child even when the pane is hidden, so the option's child
  // list has the same length in both states.
  El pane = rx::nothing();
  if (show_section.read()) {
    // Not seeded: shown again, the fields start empty while the values typed
    // before keep applying.
    UncontrolledInputProps from, to;
    from.cls = to.cls = "import-tc-input";
    from.placeholder = "4:23";
    to.placeholder = "93:33";
    from.on_input = set_from;
    to.on_input = set_to;
    pane = el("div").cls("import-section-pane").children(
        el("div").cls("import-section-row").children(
            el("span").cls("import-section-from").text("From"),
            rx::component(UncontrolledInput, std::move(from), "UncontrolledInput"),
            el("span").cls("import-section-from").text("to"),
            rx::component(UncontrolledInput, std::move(to), "UncontrolledInput")),
        el("div").cls("import-option-sub muted")
            .text("Use mm:ss or h:mm:ss. Leave blank to download the whole video."));
  }

  // The button's handler and the fields meet only in the signals: typing updates `url`, and
  // start_link takes it from there. The toggle below flips `show_section`, which adds or removes
  // the pane and turns the caret on the next render.
  El link_option = el("div").cls("import-option").children(
      el("div").cls("import-option-label").text("Paste a link"),
      el("div").cls("import-option-sub muted").text("YouTube, X, or a direct video URL"),
      el("div").cls("import-url-row").children(
          rx::component(UncontrolledInput, std::move(link_field), "UncontrolledInput"),
          el("button").cls("primary").flag("disabled", blank).text("Import").on("click", start_link)),
      el("button")
          .cls("import-section-toggle")
          .on("click", [show_section](Event&) { show_section.set(!show_section.peek()); })
          .children(el("span")
                        .cls(show_section.read() ? "import-section-caret is-open"
                                                 : "import-section-caret")
                        .text("\u25BE"),
                    rx::text("Only download specific section")),
      std::move(pane));

  El file_option = el("div").cls("import-option").children(
      el("div").cls("import-option-label").text("Upload a file"),
      el("div").cls("import-option-sub muted")
          .text("Pick a video, image, or audio file from your computer"),
      el("button").cls("primary import-file-btn").text("Choose file…").on(
          "click", [self, open, on_imported, on_failed](Event&) {
            // Spawning through the component's handle ties the waiting task to this dialog. The
            // callbacks and the signal are captured by copy, as the props do not outlast the
            // render.
            self.spawn(import_picked_file(open, on_imported, on_failed));
          }));

  // The card sits inside the backdrop, whose click closes the dialog. Without stopping propagation
  // here, a click on a field or button would bubble up and close it too.
  El card = el("div")
                .cls("confirm-card import-modal-card")
                .on("click", stop_propagation_handler)
                .children(el("div").cls("confirm-title").text("Import media"),
                          std::move(link_option), el("div").cls("import-divider").text("or"),
                          std::move(file_option));
  return el("div")
      .cls("confirm-backdrop")
      .on("click", [open](Event&) { open.set(false); })
      .child(std::move(card));
}

}  // namespace tv
