/*
 * Ties each Kind to a name, a file, a writer and a strict reader, so that a number written to a
 * record can be found again on disk. write_record turns the number into text and places it in one
 * field of the record. stored_value takes the file from record_path, reads its bytes and passes
 * them to value_of, which picks the same field out again. The writer and value_of therefore have
 * to agree on the field and on the record's shape. Nothing is cached between calls: the files are
 * the only state.
 */
#include "record_kinds.h"

#include <stdexcept>
#include "app/collections.h"
#include "app/session.h"

#include "base/fs.h"
#include "clips/clip_params.h"
#include "clips/exports.h"
#include "clips/subtitles_file.h"
#include "media/library/folders.h"
#include "media/library/video_info.h"

namespace tv::reliability {
namespace fs = std::filesystem;

namespace {

// Indexed by the numeric value of Kind, so the order has to match the enum: Kind::Subtitles is 3
// and gives "subtitles".
constexpr std::array<std::string_view, 7> kNames = {
    "info", "params", "exports", "subtitles", "session", "collections", "favorites"};

fs::path video_file() {
  return *original_videos_dir() / kVideo / (std::string(kVideo) + ".mp4");
}

// Lets record_path return a plain path: a failed lookup becomes an exception carrying the whole
// error chain.
template <class T>
T or_die(base::Result<T> r) {
  if (!r.ok()) throw std::runtime_error(r.error().chain());
  return std::move(r).value();
}

base::Status write_info(std::int64_t value) {
  const std::string title = std::to_string(value);
  // With no readable info there is nothing to update, so a complete record is created. Later calls
  // change only the title and keep the uuid and file name set here.
  if (!read_video_info(video_file())) {
    VideoInfo info;
    info.uuid = kVideo;
    info.original_filename = "talk.mp4";
    info.title = title;
    return write_video_info(video_file(), info);
  }
  return update_video_info(video_file(), [&](VideoInfo& info) {
    info.title = title;
    return true;
  });
}

}  // namespace

std::string_view kind_name(Kind kind) {
  return kNames[static_cast<std::size_t>(kind)];
}

// Compares against kind_name for each kind, so the two directions cannot disagree. The match is
// exact, and an unknown name gives nullopt.
std::optional<Kind> kind_named(std::string_view name) {
  for (Kind k : kKinds)
    if (kind_name(k) == name) return k;
  return std::nullopt;
}

fs::path record_path(Kind kind) {
  switch (kind) {
    case Kind::Info:
      return *video_info_path(video_file());
    case Kind::Params:
      return or_die(clip_dir(kVideo, kClip)) / "params.json";
    case Kind::Exports:
      return or_die(clip_dir(kVideo, kClip)) / "exports.json";
    case Kind::Subtitles:
      return or_die(subtitles_file_path(kVideo, kClip, std::nullopt));
    case Kind::Session:
      return or_die(session_file_path());
    case Kind::Collections:
      return or_die(collections_json_path(CollectionKind::Videos));
    // The last kind leaves the switch so that the function ends in a return. A new Kind without
    // its own case would also end up at the favourites file.
    case Kind::Favorites:
      break;
  }
  return or_die(favorites_path());
}

base::Status write_record(Kind kind, std::int64_t value) {
  const std::string text = std::to_string(value);
  switch (kind) {
    case Kind::Info:
      return write_info(value);
    case Kind::Params: {
      // Starts from the defaults on each call, so nothing from the previous record is carried
      // over.
      ClipParameters params = default_clip_params();
      params.start_ms = value;
      return write_clip_params(kVideo, kClip, params);
    }
    case Kind::Exports:
      // The number travels in the path field, and earlier rows stay: writing 1, 2 and then 7 reads
      // back as "1,2,7".
      return append_export_record(kVideo, kClip,
                                  ExportRecord{ExportFormat::Square, text, "", std::nullopt});
    case Kind::Subtitles:
      // Exactly one line with one word, the only shape value_of accepts.
      return write_subtitles_file(kVideo, kClip, std::nullopt,
                                  SubtitlesFile{1, {SubtitleLine{{SubtitleWord{0, 1, text}}}}});
    case Kind::Session:
      return save_session(Session{text, "refresh", std::nullopt, std::nullopt, std::nullopt});
    case Kind::Collections:
      return save_collections(CollectionKind::Videos,
                              {Collection{"a1b2c3d4-0000-4000-8000-000000000001", text, {}}});
    case Kind::Favorites:
      break;
  }
  return save_favorites(Favorites{{text}, {}, {}});
}

base::Result<std::optional<std::string>> stored_value(Kind kind) {
  auto bytes = base::read_file(record_path(kind));
  if (!bytes) {
    // Only a missing file counts as "no record". Other read failures stay errors, so a damaged
    // record is not mistaken for one never written.
    if (base::is_missing_file(bytes.error())) return std::optional<std::string>();
    return bytes.error();
  }
  auto value = value_of(kind, *bytes);
  if (!value) return value.error();
  return std::optional<std::string>(*value);
}

base::Result<std::string> value_of(Kind kind, std::string_view bytes) {
  auto value = [&]() -> base::Result<std::string> {
    switch (kind) {
      case Kind::Info: {
        auto info = base::json::read_record<VideoInfo>(bytes);
        if (!info) return info.error();
        return info->title.value_or("");
      }
      case Kind::Params: {
        auto params = parse_clip_params(bytes);
        if (!params) return params.error();
        // An absent start becomes "-1", which cannot be confused with a written value of zero or
        // more.
        return std::to_string(params->start_ms.value_or(-1));
      }
      case Kind::Exports: {
        auto file = parse_exports_file(bytes);
        if (!file) return file.error();
        std::string rows;
        for (const auto& e : file->exports) rows += (rows.empty() ? "" : ",") + e.path;
        return rows;
      }
      case Kind::Subtitles: {
        auto file = parse_subtitles_file(bytes);
        if (!file) return file.error();
        if (file->lines.size() != 1 || file->lines[0].words.size() != 1)
          return base::Error("unexpected subtitle lines");
        return file->lines[0].words[0].text;
      }
      case Kind::Session: {
        auto session = base::json::read_record<Session>(bytes);
        if (!session) return session.error();
        return session->device_token;
      }
      case Kind::Collections: {
        auto list = base::json::read_record<std::vector<Collection>>(bytes);
        if (!list) return list.error();
        if (list->size() != 1) return base::Error("unexpected collections");
        return list->front().name;
      }
      case Kind::Favorites:
        break;
    }
    auto favorites = base::json::read_record<Favorites>(bytes);
    if (!favorites) return favorites.error();
    // The count is checked before the first element is read, so an empty or longer list gives an
    // error.
    if (favorites->videos.size() != 1) return base::Error("unexpected favourites");
    return *favorites->videos.begin();
  }();
  return value;
}

}  // namespace tv::reliability
