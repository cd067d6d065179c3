#pragma once
// The composer's value types, the outside work it calls (replaceable, so
// tests run it against fakes and a virtual clock), and its props.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/session.h"
#include "app/social/drafts.h"
#include "app/social/x_client.h"
#include "app/social/zernio_client.h"
#include "base/error.h"
#include "clips/export_format.h"
#include "media/assets/pasted_pictures.h"
#include "media/images/crop_variant.h"
#include "media/images/image_library.h"
#include "media/library/library.h"
#include "reactive/callback.h"
#include "reactive/signal.h"
#include "app/social/drafts.h"
#include "app/social/scheduled_posts.h"
#include "reactive/handle.h"
#include "ui/common/load_state.h"
#include "ui/social/composer/post_seeds.h"

namespace tv {

namespace post_status {
struct Idle {
  bool operator==(const Idle&) const = default;
};
struct Posted {
  std::string url;  // empty when the reply gave none
  bool operator==(const Posted&) const = default;
};
struct Scheduled {
  bool operator==(const Scheduled&) const = default;
};
struct Failed {
  std::string message;
  bool operator==(const Failed&) const = default;
};
}  // namespace post_status
using PostStatus = std::variant<post_status::Idle, post_status::Posted, post_status::Scheduled,
                                post_status::Failed>;

using AccountsLoad = LoadState<std::vector<XAccount>>;

namespace upload {
struct Uploading {
  bool operator==(const Uploading&) const = default;
};
struct Ready {
  std::string key;  // the storage key a post refers to
  bool operator==(const Ready&) const = default;
};
struct Failed {
  std::string message;
  bool operator==(const Failed&) const = default;
};
struct Idle {  // no video attached, or its upload not started
  bool operator==(const Idle&) const = default;
};
}  // namespace upload
using ImageUploadState = std::variant<upload::Uploading, upload::Ready, upload::Failed>;
using VideoUploadState = std::variant<upload::Idle, upload::Uploading, upload::Ready, upload::Failed>;

// The rendered clip the editor's Share step hands over to be published.
struct ComposerClip {
  std::filesystem::path video_path;      // the export file
  std::optional<std::string> cover_url;  // "/clip-covers/<video>/<clip>"
  std::optional<PostSource> source;      // the clip's video and clip UUIDs
  std::optional<ExportFormat> format;    // the export's: the preview takes its shape
  bool operator==(const ComposerClip&) const = default;
};

// What an image's thumbnail shows: an asset path, a picked file's data
// address, or a pasted picture served from memory. A data address can run to
// MiB, so it is made once and shared: a render of the composer (each
// keystroke) neither copies nor compares it. A pasted picture is served as
// long as an address naming it lives.
class PreviewAddress {
 public:
  PreviewAddress() = default;
  PreviewAddress(std::string address)
      : text_(address.empty() ? nullptr : std::make_shared<const std::string>(std::move(address))) {}
  PreviewAddress(const char* address) : PreviewAddress(std::string(address)) {}
  explicit PreviewAddress(std::shared_ptr<const PastedPicture> pasted)
      : PreviewAddress(pasted->address()) {
    pasted_ = std::move(pasted);
  }
  bool empty() const { return !text_; }
  const std::string& str() const {
    static const std::string none;
    return text_ ? *text_ : none;
  }
  bool operator==(const PreviewAddress& o) const { return text_ == o.text_ || str() == o.str(); }

 private:
  std::shared_ptr<const std::string> text_;
  std::shared_ptr<const PastedPicture> pasted_;
};

// One attached image; `preview` is empty for images known only by their key.
struct ComposerImage {
  ImageUploadState status;
  std::string id;
  std::string name;
  PreviewAddress preview;
  std::optional<std::filesystem::path> path;
  bool operator==(const ComposerImage&) const = default;
};

// The blocking work the composer hands to the pool, and its clock.
struct ComposerServices {
  std::function<std::vector<XAccount>()> read_accounts_cache;
  std::function<void(const std::vector<XAccount>&)> write_accounts_cache;
  std::function<base::Result<std::vector<XAccount>>(const Session&)> fetch_x_accounts;
  std::function<base::Result<std::vector<ZernioAccount>>(const Session&)> fetch_zernio_accounts;
  std::function<base::Result<std::string>(const Session&, const std::string& account, const std::string& text,
                                          const std::vector<std::string>& image_keys,
                                          const std::optional<std::string>& video_key,
                                          const std::optional<std::string>& quote_tweet_id)>
      post_to_x;
  std::function<base::Status(const Session&, const std::string& account, const std::string& text,
                             const std::string& scheduled_at, const std::vector<std::string>& image_keys,
                             const std::optional<std::string>& video_key, const std::optional<PostSource>& source,
                             const std::optional<std::string>& quote_tweet_id)>
      schedule_x_post;
  std::function<base::Result<std::string>(const Session&, const std::filesystem::path&)> upload_zernio_media;
  std::function<base::Result<PublishResponse>(const Session&, const std::string& content,
                                              const std::optional<std::string>& video_url,
                                              const std::vector<PublishTarget>& targets)>
      publish_zernio_post;
  std::function<base::Result<Draft>(const Session&, const std::string& account, const std::string& text,
                                    const std::vector<std::string>& image_keys,
                                    const std::optional<std::string>& draft_id)>
      save_draft;
  std::function<base::Status(const Session&, const std::string& id)> delete_draft;
  // An attached image: its thumbnail (empty for a file too big to show),
  // its copy in the image library, and its upload (the storage key).
  std::function<base::Result<std::string>(const std::filesystem::path&)> image_preview;
  std::function<base::Result<std::filesystem::path>(const std::filesystem::path&)> import_image;
  std::function<base::Result<std::string>(const Session&, const std::filesystem::path&)> upload_image;
  std::function<base::Result<CropVariant>(const std::filesystem::path&, const CropShape&)> crop_image;
  // A video goes up as it is: no preparation.
  std::function<base::Result<std::string>(const Session&, const std::filesystem::path&)> upload_video;
  // Records where an uploaded export's copy lives in its clip's exports.json.
  std::function<base::Status(const PostSource&, const std::filesystem::path& export_file, const std::string& key)>
      stamp_export_key;
  // The library as the pickers list it.
  std::function<std::vector<LibraryImage>()> list_images;
  std::function<std::vector<LibraryVideo>()> list_local_videos;
  std::function<base::Status(const Session&, const std::string& id)> cancel_scheduled_post;
  std::function<void(const rx::Handle&, const Session&, rx::Signal<ScheduledCounts>)> refresh_scheduled_counts;
  std::function<std::int64_t()> now_unix_secs;
};
std::shared_ptr<const ComposerServices> real_composer_services();

struct PostComposerProps {
  std::string initial_text;
  std::optional<ComposerClip> clip;
  std::optional<ScheduledPostEdit> edit_post;
  std::optional<DraftToOpen> draft;
  rx::Signal<std::optional<Session>> session;
  std::optional<rx::Signal<ScheduledCounts>> scheduled_counts;
  // Owns the recount after a publish, when given: a composer closed as soon
  // as its post is queued would otherwise drop it, leaving the sidebar's
  // count stale until the next poll.
  rx::Handle counts_owner;
  std::optional<rx::Callback<void()>> on_close;
  std::optional<rx::Callback<void(Draft)>> on_draft_saved;
  // After a publish removed the composition's draft from the backend.
  std::optional<rx::Callback<void(std::string)>> on_draft_deleted;
  std::optional<rx::Callback<void()>> on_new_post;
  std::shared_ptr<const ComposerServices> services = real_composer_services();
  bool operator==(const PostComposerProps&) const = default;
};

}  // namespace tv
