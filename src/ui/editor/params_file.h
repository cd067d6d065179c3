#pragma once
// The open editor's hold on its clip's params.json. Sync may replace the
// file with another device's version while the editor shows it; the editor
// saves the whole record on every edit, so a save made from what it read at
// mount would quietly undo that change. Every save here is written only
// while the file still holds what the editor last read or wrote; otherwise
// the save is held back and the editor asks which to keep. A change from
// elsewhere that meets no edit of the editor's own is simply taken.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "clips/clip_params.h"

namespace tv {

class ParamsFile : public std::enable_shared_from_this<ParamsFile> {
 public:
  explicit ParamsFile(std::filesystem::path path) : path_(std::move(path)) {}

  // At mount: the stored parameters (the default record when the file is
  // missing or unreadable), and from now on the text the editor knows.
  ClipParameters open();

  // Queues a save of the whole record (app/record_writes.h). It writes when
  // the file still holds the known text, else it keeps the file and notes a
  // conflict. A failure to write is logged as "[{tag}] {what} err: {error}".
  void queue_save(ClipParameters params, std::string tag, std::string what);

  // What the file holds against what the editor knows, after its queued
  // saves. Blocks on the disk: never on the window's thread.
  struct Look {
    // The file's text when another writer replaced it (a file removed is
    // no change: the next save writes it again).
    std::optional<std::optional<std::string>> changed;
    // A save was held back because of that change.
    bool conflict = false;
    // A save was held back, but the file went back to the known text: the
    // editor's record is to be saved again.
    bool save_again = false;
  };
  Look look();

  // The editor has taken `text` (what the file held at `look`): it is known
  // from now on, and a held-back save is forgotten.
  void take(const std::optional<std::string>& text);

  // Saves queued so far: a look that saw none queued while it ran may take
  // the change it found.
  std::uint64_t saves_queued() const { return saves_queued_.load(); }
  bool conflict_noted() {
    std::lock_guard lock(mu_);
    return conflict_;
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::optional<std::string> read_text() const;
  bool holds_known(const std::optional<std::string>& text) const;

  const std::filesystem::path path_;
  std::mutex mu_;
  std::optional<std::string> known_;
  bool conflict_ = false;
  std::atomic<std::uint64_t> saves_queued_{0};
};

}  // namespace tv
