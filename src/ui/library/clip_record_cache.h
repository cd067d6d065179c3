#pragma once
// The parsed clip records of the clips folder, kept in memory between
// renders. A sort, a shuffle or a search renders the Clips pane again without
// anything on disk having changed, and at ten thousand clips even a stat per
// file (clip.json, exports.json, the covers) is a good part of a frame. So a
// video's clips are looked at again only when the kernel reported a change
// in its folder or in one of its clip folders (`LibraryChangeWatch`, as the
// library listing does), and then a clip is parsed again only when its
// clip.json, exports.json, params.json or subtitles.json changed by stamp
// (size, modification time to the nanosecond, inode). A folder the watch cannot vouch for (no inotify,
// another filesystem, a symbolic link) is checked by stamp at every look.
// An unchanged clip hands on the same object, which lets a card tell an
// unchanged clip by its pointer.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/file_stamp.h"
#include "base/unique_fd.h"
#include "clips/clip_record.h"

namespace tv {

class LibraryChangeWatch;

struct ListedClip {
  // `modified_at_unix` is clip.json's modification time (0 when unreadable).
  std::shared_ptr<const Clip> clip;
  bool has_exports = false;  // exports.json lists at least one export
  // The cover file's modification time in nanoseconds, 0 while it has none:
  // a card's picture address carries it, so a cover that arrives after the
  // card (a sync bringing clip.json first) is fetched when it does.
  std::int64_t cover_version = 0;
  // The title lowered once per read: a search keystroke judges every clip.
  std::shared_ptr<const std::string> lowered_title;
  // How long the clip plays, as Trim, the editor's player and its exports
  // have it: the trimmed window with the pauses it skips left out and the
  // outro added (params.json and subtitles.json of its folder).
  std::int64_t length_ms = 0;
};
using ListedClips = std::shared_ptr<const std::vector<ListedClip>>;

class ClipRecordCache {
 public:
  enum class Watch { Kernel, StampsOnly };
  // StampsOnly checks every file's stamp at each look, as where the kernel
  // reports nothing.
  explicit ClipRecordCache(Watch watch = Watch::Kernel);
  ~ClipRecordCache();
  ClipRecordCache(const ClipRecordCache&) = delete;
  ClipRecordCache& operator=(const ClipRecordCache&) = delete;

  // The clips of `videos` (folder names under `root`), newest created first
  // (equal times by video, then clip folder name). The same object comes
  // back while nothing changed. A missing folder lists nothing, a damaged
  // clip.json leaves its clip out.
  ListedClips clips_of(const std::filesystem::path& root, const std::unordered_set<std::string>& videos);

  // The clips of one video, in the same order; its own object, so that
  // looking at one video does not make the next look at all of them merge
  // them again.
  ListedClips clips_of_video(const std::filesystem::path& root, const std::string& video);

  // Drops everything kept, so the next look reads every file again.
  void forget();

 private:
  struct KeptClip {
    base::FileStamp clip_stamp;
    std::optional<base::FileStamp> exports_stamp;
    std::optional<base::FileStamp> params_stamp;     // what its length is made of
    std::optional<base::FileStamp> subtitles_stamp;
    ListedClip listed;  // no clip when clip.json did not parse
  };
  struct VideoEntry {
    std::map<std::string, KeptClip> clips;  // by clip folder name
    ListedClips listed;                     // newest first
    bool built = false;
    bool trusted = false;  // the watch vouches for it: no event, no change
    bool dirty = false;    // an event named it since it was built
  };

  // Opens `root` and notes what changed in it since the last look; an
  // invalid descriptor when it cannot be opened (nothing is kept then).
  base::UniqueFd start_look(const std::filesystem::path& root);
  void drop_kept();
  void take_changes(int root_fd);
  // True when the video's clips changed (a new `listed`).
  bool refresh(int root_fd, const std::string& video, VideoEntry& entry);
  std::optional<ListedClip> clip_in(const std::filesystem::path& folder, const std::string& name,
                                    const VideoEntry& before, VideoEntry& after);

  const Watch mode_;
  std::mutex mu_;
  std::filesystem::path root_;
  std::unique_ptr<LibraryChangeWatch> watch_;
  std::unordered_map<std::string, VideoEntry> videos_;
  // The last answer and what it was made from.
  ListedClips last_;
  std::vector<std::string> last_videos_;
  // How many times a video's clips changed, and that count at the last answer.
  std::uint64_t changes_ = 0;
  std::uint64_t last_changes_ = 0;
};

}  // namespace tv
