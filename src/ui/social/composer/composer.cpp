/*
 * Builds the post composer: a form for a new post, a reopened draft, a clip to publish or a failed
 * post to edit. The props seed a set of signals, and effects, callbacks and child components all
 * work on those same signals. Effects load the accounts, save the draft and upload the clip's
 * video, while input handlers write the text, quote, media and time. Each render reads the
 * signals, works out which accounts and video to show, and hands publishing to publish_post when
 * the button is clicked.
 */
#include "ui/social/composer/composer.h"

#include <fmt/format.h>

#include <utility>

#include "base/clock.h"
#include "base/encoding.h"
#include "base/unicode.h"
#include "app/social/upload_image.h"
#include "clips/export_stamp.h"
#include "media/images/image_library.h"
#include "media/library/library.h"
#include "render/formats.h"
#include "ui/library/image_listing.h"
#include "ui/root/app.h"
#include "reactive/reactive.h"
#include "ui/social/account_picker.h"
#include "ui/social/composer/composer_preview.h"
#include "ui/social/composer/composer_text.h"
#include "ui/social/composer/schedule_field.h"
#include "ui/social/composer/composer_work.h"
#include "ui/schedule/scheduled_tasks.h"
#include "ui/social/composer/library_pickers.h"
#include "ui/social/composer/media_section.h"
#include "ui/social/composer/pasted_images.h"
#include "ui/widgets/text_input.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

// The lambdas fill ComposerServices by position, so their order must follow the order of its
// fields; two neighbours with the same signature could be swapped without a compile error. The
// instance is made once and shared by later calls.
std::shared_ptr<const ComposerServices> real_composer_services() {
  static const auto services = std::make_shared<const ComposerServices>(ComposerServices{
      [] { return read_accounts_cache(); },
      [](const std::vector<XAccount>& a) { write_accounts_cache(a); },
      [](const Session& s) { return fetch_x_accounts(s); },
      [](const Session& s) { return fetch_zernio_accounts(s); },
      [](const Session& s, const std::string& account, const std::string& text, const std::vector<std::string>& keys,
         const std::optional<std::string>& video, const std::optional<std::string>& quote) {
        return post_to_x(s, account, text, keys, video, quote);
      },
      [](const Session& s, const std::string& account, const std::string& text, const std::string& at,
         const std::vector<std::string>& keys, const std::optional<std::string>& video,
         const std::optional<PostSource>& source, const std::optional<std::string>& quote) {
        return schedule_x_post(s, account, text, at, keys, video, source, quote);
      },
      [](const Session& s, const std::filesystem::path& file) { return upload_zernio_media(s, file); },
      [](const Session& s, const std::string& content, const std::optional<std::string>& video,
         const std::vector<PublishTarget>& targets) { return publish_zernio_post(s, content, video, targets); },
      [](const Session& s, const std::string& account, const std::string& text, const std::vector<std::string>& keys,
         const std::optional<std::string>& id) { return save_draft(s, account, text, keys, id); },
      [](const Session& s, const std::string& id) { return delete_draft(s, id); },
      [](const std::filesystem::path& file) { return image_preview_data_url(file); },
      [](const std::filesystem::path& file) { return import_image_file(file); },
      [](const Session& s, const std::filesystem::path& file) {
        // The image goes through prepare_x_upload_image before the upload; the plain upload entry
        // below sends its file as it is.
        return upload_x_media(s, prepare_x_upload_image(file));
      },
      [](const std::filesystem::path& file, const CropShape& shape) { return crop_image_variant(file, shape); },
      [](const Session& s, const std::filesystem::path& file) { return upload_x_media(s, file); },
      [](const PostSource& source, const std::filesystem::path& file, const std::string& key) {
        return stamp_export_storage_key(source.video_uuid, source.clip_uuid, file, key);
      },
      [] { return *list_images_kept(); },
      [] {
        // Library entries without a local file are left out, because a picked video is attached by
        // its path.
        std::vector<LibraryVideo> local;
        for (LibraryVideo& v : scan_library())
          if (v.has_local_file) local.push_back(std::move(v));
        return local;
      },
      [](const Session& s, const std::string& id) { return cancel_scheduled_post(s, id); },
      [](const rx::Handle& owner, const Session& s, rx::Signal<ScheduledCounts> counts) {
        refresh_scheduled_counts(owner, s, std::move(counts));
      },
      [] { return base::clock().now_unix_secs(); },
  });
  return services;
}

namespace {

// Creates the signals the whole composer shares and gives each its starting value. For the
// account, text and images a failed post being edited wins over a draft, and a draft over a blank
// form. The draft id alone looks at the draft first.
ComposerCells make_cells(rx::Cx& cx, const PostComposerProps& p) {
  ComposerCells c;
  // A reopened draft keeps its id. A failed post without a draft has none, and any other form gets
  // a new id at once, before anything has been saved.
  c.draft_id = cx.signal<std::optional<std::string>>([&]() -> std::optional<std::string> {
    if (p.draft) return p.draft->id;
    if (p.edit_post) return std::nullopt;
    return base::uuid_v4();
  });
  c.draft_save_seq = cx.signal<std::uint64_t>(0);
  // An empty cache counts as still loading, not as having no accounts. Cached accounts can be
  // shown at once, before the fetch replies.
  c.x_accounts = cx.signal<AccountsLoad>([&]() -> AccountsLoad {
    auto cached = p.services->read_accounts_cache();
    if (cached.empty()) return load::Loading{};
    return cached;
  });
  c.selected_accounts = cx.signal<std::set<std::string>>([&] {
    std::set<std::string> s;
    if (p.edit_post) s.insert(p.edit_post->x_account_id);
    else if (p.draft) s.insert(p.draft->x_account_id);
    return s;
  });
  c.text = cx.signal<std::string>([&] {
    if (p.edit_post) return p.edit_post->text;
    if (p.draft) return p.draft->text;
    return p.initial_text;
  });
  c.busy = cx.signal<bool>(false);
  c.post_status = cx.signal<PostStatus>(post_status::Idle{});
  c.images = cx.signal<std::vector<ComposerImage>>([&] {
    if (p.edit_post) return images_from_keys(p.edit_post->image_keys);
    if (p.draft) return images_from_keys(p.draft->image_keys);
    return std::vector<ComposerImage>{};
  });
  // Editing a failed post opens in schedule mode with its earlier time filled in; the other forms
  // start on "Post now" with an empty time.
  c.schedule_mode = cx.signal<bool>(p.edit_post.has_value());
  c.schedule_at = cx.signal<std::string>([&] {
    // Keeps the date, hour and minute of an ISO time: "2030-03-07T09:30:00" becomes
    // "2030-03-07T09:30".
    return p.edit_post ? std::string(base::text::take_chars(p.edit_post->scheduled_at, 16)) : std::string();
  });
  c.quote_url = cx.signal<std::string>("");
  c.zernio_accounts = cx.signal<std::vector<ZernioAccount>>({});
  c.show_library_picker = cx.signal<bool>(false);
  c.show_video_picker = cx.signal<bool>(false);
  c.library_video = cx.signal<std::optional<std::filesystem::path>>(std::nullopt);
  c.library_video_upload = cx.signal<VideoUploadState>(upload::Idle{});
  // A video key already stored with the edited post is ready for use. A clip starts as uploading,
  // so the first render shows that state before the upload effect has run.
  c.clip_video_upload = cx.signal<VideoUploadState>([&]() -> VideoUploadState {
    if (p.edit_post && p.edit_post->video_key) return upload::Ready{*p.edit_post->video_key};
    if (p.clip) return upload::Uploading{};
    return upload::Idle{};
  });
  // Part of the keys of the text and quote fields: a new number replaces both fields, and the new
  // ones start from the signals' current values.
  c.form_generation = cx.signal<std::uint64_t>(0);
  c.draft_saves_running = cx.signal<int>(0);
  c.published_form = cx.signal<std::optional<PublishedForm>>(std::nullopt);
  return c;
}

// X accounts come first, then Zernio accounts. While the X list is loading or has failed it adds
// nothing, but the Zernio accounts are still offered.
std::vector<AccountOption> account_options(const AccountsLoad& x, const std::vector<ZernioAccount>& zernio) {
  std::vector<AccountOption> out;
  if (const auto* loaded = std::get_if<std::vector<XAccount>>(&x))
    for (const XAccount& a : *loaded) out.emplace_back(a.id, x_account_option_label(a));
  for (const ZernioAccount& a : zernio) out.emplace_back(a.id, zernio_account_option_label(a));
  return out;
}

El composer_signed_out_card() {
  return el("div").cls("posts-card").children(
      el("h2").cls("posts-title").text("Posts"),
      el("div").cls("posts-empty").text("Log in first — use the Log in button at the bottom of the sidebar."));
}

// A blank quote, spaces included, shows nothing, since quoting is optional. Other text shows the
// id found in it or says that there is none.
El quote_status(const std::string& quote) {
  if (base::text::trim(quote).empty()) return {};
  if (auto id = tweet_id_from_quote(quote)) return el("span").cls("posts-quote-status ok").text("id: " + *id);
  return el("span").cls("posts-quote-status err").text("no tweet id found");
}

std::string title_of(const PostComposerProps& p) {
  if (p.edit_post) return "Edit failed post";
  return p.clip ? "Publish clip" : "New post";
}

// A path that ends in a slash has an empty file name, so "/videos/" yields the fallback.
std::string file_name_or(const std::filesystem::path& path, const char* fallback) {
  std::string name = base::text::lossy_utf8(path.filename().string());
  return name.empty() ? fallback : name;
}

// The video the post carries, as the preview and the media row show it.
std::optional<PreviewVideo> preview_video(const PostComposerProps& p,
                                          const std::optional<std::filesystem::path>& library_video) {
  // A video picked from the library wins over the clip, and the clip over the edited post's stored
  // video. The path is percent-encoded because it becomes part of a URL: a space turns into %20.
  if (library_video)
    return PreviewVideo{"/covers/" + base::percent_encode(base::text::lossy_utf8(library_video->string())),
                        file_name_or(*library_video, "video.mp4"), ""};
  if (p.clip) {
    // Stays empty when the clip has no format. An output of 1080 by 1920 gives "1080 / 1920", the
    // form CSS uses for an aspect ratio.
    std::string aspect;
    if (p.clip->format) {
      const render::FrameSize size = render::output_size(*p.clip->format);
      aspect = fmt::format("{} / {}", size.width, size.height);
    }
    return PreviewVideo{p.clip->cover_url, file_name_or(p.clip->video_path, "clip.mp4"), std::move(aspect)};
  }
  // Only a storage key is known here, so there is no cover or file name to give. The empty entry
  // still tells the caller that the post has a video.
  if (p.edit_post && p.edit_post->video_key) return PreviewVideo{std::nullopt, "", ""};
  return std::nullopt;
}

}  // namespace

// Sets up signals, effects and callbacks first and only then decides what to draw. The early
// returns must stay below that part, so that account loading and the other effects also run while
// the form is not shown.
El PostComposer(rx::Cx& cx, const PostComposerProps& p) {
  const ComposerCells c = make_cells(cx, p);
  const rx::Handle self = cx.handle();

  // An account connected while the composer is open (its deep link moves the
  // root's social_refresh) is fetched at once, as sign-in changes are.
  const AppSignals* app = cx.consume<AppSignals>();
  // The root's signals may be absent, in which case refresh is empty and the effect goes without
  // that trigger. Where it exists, its value is read only to run the effect again when it moves.
  cx.effect([self, c, p, refresh = app ? std::optional(app->social_refresh) : std::nullopt] {
    if (refresh) refresh->read();
    load_composer_accounts(self, c, p);
  });
  cx.effect([self, c, p] { autosave_draft(self, c, p); });
  // The cell outlives a single run of the effect, so upload_clip_video can see what an earlier run
  // left in it.
  cx.effect([self, c, p, running = cx.cell<bool>(false)] { upload_clip_video(self, c, p, running); });
  // A reopened draft's text reaches the field once, after the first render.
  cx.effect([self, text = p.draft ? p.draft->text : std::string(), written = cx.cell<bool>(false)] {
    // The flag stops a later run from writing the draft's old text over what the user has typed
    // since. With no text there is nothing to write.
    if (*written || text.empty()) return;
    *written = true;
    self.run_script(textarea_writer_script(text));
  });
  // Depends on schedule_at, so a newly chosen time gives a new label. The clock is not a signal:
  // time passing does not by itself refresh the label.
  const auto& label = cx.memo([c, services = p.services] {
    return relative_label(c.schedule_at.read(), services->now_unix_secs());
  });

  // Pasted text still reaches the field: the event is only read.
  const MediaSectionInput media{c.images, p.session, p.services, self};
  // Listens on the whole document, so an image pasted while the text field is not focused arrives
  // too. The queue sits in a cell and is shared by successive pastes.
  cx.on_document("paste", [media, queue = cx.cell<PasteQueue>()](Event& e) { receive_pasted_images(e, queue, media); });

  auto on_text = cx.callback<void(std::string)>([c](std::string v) { c.text.set(std::move(v)); });
  auto on_quote = cx.callback<void(std::string)>([c](std::string v) { c.quote_url.set(std::move(v)); });
  auto on_library_images = cx.callback<void(std::vector<std::filesystem::path>)>(
      [media](std::vector<std::filesystem::path> paths) {
        // The session is looked up when the images are picked, not when the callback is made. If
        // the user has signed out by then, nothing is added.
        const auto session = media.session.peek();
        if (session)
          media.owner.spawn(add_composer_images(std::move(paths), ImageSource::Library, media, *session));
      });
  auto on_library_video = cx.callback<void(std::filesystem::path)>(
      [self, c, p](std::filesystem::path video) { attach_library_video(self, c, p, std::move(video)); });

  if (!p.session.read()) return composer_signed_out_card();
  const AccountsLoad& x_accounts = c.x_accounts.read();
  const auto& zernio = c.zernio_accounts.read();
  std::vector<AccountOption> options = account_options(x_accounts, zernio);
  // A failed X load replaces the form only when there is no account to choose. With one Zernio
  // account loaded, the form stays usable and the message is not shown here.
  if (const auto* failed = std::get_if<load::Failed>(&x_accounts); failed && options.empty())
    return el("div").cls("posts-status-err").text(failed->message);

  const std::string& text = c.text.read();
  const bool schedule_mode = c.schedule_mode.read();
  const bool busy = c.busy.read();
  const std::uint64_t generation = c.form_generation.read();
  const bool enabled = can_publish(c, p);
  const std::vector<ComposerImage>& images = c.images.read();
  const std::optional<PreviewVideo> video = preview_video(p, c.library_video.read());
  const MediaVideos videos{has_post_video(p), video ? video->file_name : std::string(), c.clip_video_upload,
                           c.library_video, c.library_video_upload, c.show_library_picker, c.show_video_picker};
  LibraryPickerProps image_picker;
  // Images without a path cannot be matched to a library file, so the picker is not told about
  // them. They still count towards the limit below.
  for (const ComposerImage& i : images)
    if (i.path) image_picker.attached.push_back(*i.path);
  image_picker.show = c.show_library_picker;
  image_picker.on_pick = on_library_images;
  // Taking the minimum first keeps the unsigned subtraction from wrapping. With a limit of 4, 3
  // images leave 1, and 5 images leave 0 instead of a huge number.
  image_picker.remaining = kMaxPostImages - std::min(kMaxPostImages, images.size());
  image_picker.services = p.services;

  El title_row = el("div").cls("posts-title-row").children(el("h2").cls("posts-title").text(title_of(p)));
  // Needs a callback from the parent, and is hidden while a failed post is edited unless a draft
  // came with it.
  if (p.on_new_post && !(p.edit_post && !p.draft))
    title_row.child(el("button").cls("ghost posts-new-post-btn").text("+ New post").on(
        "click", [cb = *p.on_new_post](Event&) { cb(); }));

  UncontrolledInputProps text_field;
  text_field.initial_value = text;
  text_field.multiline = true;
  text_field.rows = 5;
  text_field.cls = "posts-textarea";
  text_field.placeholder = "What's happening?";
  text_field.on_input = on_text;
  UncontrolledInputProps quote_field;
  // Only a starting value, so it is peeked. The read that redraws the form as the quote changes is
  // the one for quote_status below.
  quote_field.initial_value = c.quote_url.peek();
  quote_field.cls = "posts-quote-url";
  quote_field.placeholder = "https://x.com/someone/status/1234567890 (optional)";
  quote_field.on_input = on_quote;

  El when_row = el("div").cls("posts-row").children(
      el("span").cls("posts-label").text("When"),
      el("div").cls("view-toggle").children(
          el("button").cls(schedule_mode ? "" : "active").text("Post now").on("click", [c](Event&) {
            // Clearing the time as well means that a later click on Schedule starts from a fresh
            // default.
            c.schedule_mode.set(false);
            c.schedule_at.set("");
          }),
          el("button").cls(schedule_mode ? "active" : "").text("Schedule").on("click", [c, p](Event&) {
            // Only a blank time gets the default, so clicking Schedule again keeps the time
            // already chosen. The time is set before the mode, so schedule mode does not begin
            // with an empty field.
            if (base::text::trim(c.schedule_at.peek()).empty())
              c.schedule_at.set(default_schedule_at(p.services->now_unix_secs()));
            c.schedule_mode.set(true);
          })));
  if (schedule_mode) {
    // Besides the time signal, the field gets the first 10 characters of the default time, which
    // for "2030-03-07T10:00" is the date "2030-03-07".
    when_row.child(el("div").cls("posts-when-row").children(
        rx::component(ScheduleField,
                      ScheduleFieldProps{c.schedule_at, default_schedule_at(p.services->now_unix_secs()).substr(0, 10)},
                      "ScheduleField"),
        label ? el("span").cls("posts-relative").text(*label) : El()));
    when_row.child(el("span").cls("posts-hint").text("Your local timezone. Switch back to \"Post now\" to clear it."));
  }

  // Being busy changes only the wording here; whether the button can be clicked comes from
  // can_publish.
  const char* button_label = busy ? (schedule_mode ? "Scheduling…" : "Posting…") : (schedule_mode ? "Schedule" : "Post now");
  // The options, the title row, the time row and the image picker's props are moved into the tree,
  // so nothing may use them after this. Both picker dialogs are part of every full render, and
  // their show signals go in with their props.
  return el("div").cls("posts-card").children(
      std::move(title_row),
      el("div").cls("posts-row").children(
          el("span").cls("posts-label").text("Post as"),
          rx::component(AccountPickerDropdown,
                        AccountPickerProps{std::move(options), c.selected_accounts,
                                           std::holds_alternative<load::Loading>(x_accounts), p.session},
                        "AccountPickerDropdown")),
      el("div").cls("posts-row").children(
          el("span").cls("posts-label").text("Post"),
          rx::component(UncontrolledInput, text_field, "UncontrolledInput").key(fmt::format("text-{}", generation)),
          el("div").cls("posts-meta").children(el("span").cls("posts-count").text(character_counter(text)))),
      el("div").cls("posts-row").children(
          el("span").cls("posts-label").text("Quote"),
          rx::component(UncontrolledInput, quote_field, "UncontrolledInput").key(fmt::format("quote-{}", generation)),
          el("div").cls("posts-meta").children(quote_status(c.quote_url.read()))),
      media_section(media, videos),
      std::move(when_row),
      el("div").cls("posts-row").children(
          el("span").cls("posts-label").text("Preview"),
          composer_preview(x_accounts, c.selected_accounts.read(), text, images, video)),
      el("button").cls("primary").flag("disabled", !enabled).text(button_label).on(
          "click", [self, c, p](Event&) { publish_post(self, c, p); }),
      composer_outcome(c.post_status.read()),
      rx::component(LibraryPickerModal, std::move(image_picker), "LibraryPickerModal"),
      rx::component(LibraryVideoPickerModal, LibraryVideoPickerProps{c.show_video_picker, on_library_video, p.services},
                    "LibraryVideoPickerModal"));
}

}  // namespace tv
