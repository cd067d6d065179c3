#pragma once
// The workspace's `audios` folder: what counts as audio, each file's
// `<stem>.json` sidecar (`AudioMeta`), and the listing the Audio pane shows.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/json.h"

namespace tv {

struct AudioMeta {
  std::string title;
  std::string description;
  std::vector<std::string> tags;
  std::uint64_t imported_at = 0;

  bool operator==(const AudioMeta&) const = default;
};

void read_json(const base::json::Obj& o, AudioMeta& m);
void write_json(base::json::Writer& w, const AudioMeta& m);

struct LibraryAudio {
  std::filesystem::path path;
  std::string name;  // the file name, invalid UTF-8 replaced
  std::string url;   // "/audios/" and the percent-encoded name

  bool operator==(const LibraryAudio&) const = default;
};

// mp3, wav, m4a, aac, ogg, oga, aif, aiff, wma, opus, flac in any case.
bool is_audio_path(const std::filesystem::path& p);

// Never fails: a missing or unreadable sidecar gives the defaults, with
// `imported_at` from the file's modification time when it has none.
AudioMeta read_audio_meta(const std::filesystem::path& audio);

// Every audio file, newest modification first, equal times by name, files
// whose time cannot be read last. Never fails. Blocks.
std::vector<LibraryAudio> list_audios();
std::vector<LibraryAudio> list_audios_in(const std::filesystem::path& dir);
// The two halves of a listing: the folder's audio files in no order, then
// that order (a file gone meanwhile sorts last).
std::vector<LibraryAudio> scan_audios(const std::filesystem::path& dir);
std::vector<LibraryAudio> sort_audios(std::vector<LibraryAudio> rows);

}  // namespace tv
