#pragma once
// What the composer does beyond drawing: loading the accounts, saving the
// draft a moment after the last change, and publishing. Everything here runs
// on the UI loop; calls that wait on the network or disk go to the pool
// through the composer's services.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "reactive/async/task.h"
#include "reactive/handle.h"
#include "reactive/signal.h"
#include "ui/social/composer/composer_state.h"

namespace tv {

// The composer's state, made in this order on its first render.
// What a publish sent, as the form was left after it: the same form does not
// go out a second time by another click.
struct PublishedForm {
  std::set<std::string> accounts;
  std::string text;
  std::string quote_url;
  std::vector<ComposerImage> images;
  std::optional<std::filesystem::path> library_video;
  bool schedule_mode = false;
  std::string schedule_at;
  bool operator==(const PublishedForm&) const = default;
};

struct ComposerCells {
  rx::Signal<std::optional<std::string>> draft_id;
  rx::Signal<std::uint64_t> draft_save_seq;
  rx::Signal<AccountsLoad> x_accounts;
  rx::Signal<std::set<std::string>> selected_accounts;
  rx::Signal<std::string> text;
  rx::Signal<bool> busy;
  rx::Signal<PostStatus> post_status;
  rx::Signal<std::vector<ComposerImage>> images;
  rx::Signal<bool> schedule_mode;
  rx::Signal<std::string> schedule_at;
  rx::Signal<std::string> quote_url;
  rx::Signal<std::vector<ZernioAccount>> zernio_accounts;
  rx::Signal<bool> show_library_picker;
  rx::Signal<bool> show_video_picker;
  rx::Signal<std::optional<std::filesystem::path>> library_video;
  rx::Signal<VideoUploadState> library_video_upload;
  rx::Signal<VideoUploadState> clip_video_upload;
  // Bumped when the form is cleared: the fields keep their own text while
  // the user types, so they are made afresh to show the cleared one.
  rx::Signal<std::uint64_t> form_generation;
  // Draft saves sent and not yet answered: a publish deletes the draft only
  // once they are, or a save landing after the delete would bring it back.
  rx::Signal<int> draft_saves_running;
  // Set by a publish that went out; Post now stays off while the form is this.
  rx::Signal<std::optional<PublishedForm>> published_form;
};

// The form's fields now, without following them.
PublishedForm form_now(const ComposerCells& c);

// How long the draft waits after the last change before it is saved.
inline constexpr std::int64_t kDraftSaveDelayMs = 1500;

// Storage keys of the images whose upload is done, in list order.
std::vector<std::string> ready_image_keys(const std::vector<ComposerImage>& images);
// The entries an edited post or a draft brings: known by key only.
std::vector<ComposerImage> images_from_keys(const std::vector<std::string>& keys);

// The account a draft is saved under: the first selected X account in list
// order, else the first selected Zernio account, else "".
std::string draft_account(const AccountsLoad& x_accounts, const std::vector<ZernioAccount>& zernio,
                          const std::set<std::string>& selected);

// Whether the post brings its own video: the clip, or the edited post's.
bool has_post_video(const PostComposerProps& props);

// Whether the primary button may be pressed.
bool can_publish(const ComposerCells& cells, const PostComposerProps& props);

// After the composer's creation and each change of the session: uploads the
// clip being published, once it is signed in, unless that is done or running.
void upload_clip_video(const rx::Handle& owner, const ComposerCells& cells, const PostComposerProps& props,
                       const std::shared_ptr<bool>& clip_upload_running);

// A video picked in the library replaces the images and is uploaded. An
// upload that ends after another video was attached (or none) is dropped.
void attach_library_video(const rx::Handle& owner, const ComposerCells& cells, const PostComposerProps& props,
                          std::filesystem::path video);

// After the composer's creation and each change of the session.
void load_composer_accounts(const rx::Handle& owner, const ComposerCells& cells, const PostComposerProps& props);

// After each change of the text, images or selection (not when editing).
void autosave_draft(const rx::Handle& owner, const ComposerCells& cells, const PostComposerProps& props);

// The primary button's click: returns at once when nothing is to be done
// or a publish is running.
void publish_post(const rx::Handle& owner, const ComposerCells& cells, const PostComposerProps& props);

}  // namespace tv
