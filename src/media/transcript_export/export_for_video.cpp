/*
 * Reads a video's transcript, record and speaker labels from disk on each call and combines them
 * into one export.
 */
#include "media/transcript_export/export_for_video.h"

#include "base/fs.h"
#include "media/library/video_info.h"
#include "media/transcript_export/transcript_doc_reader.h"
#include "media/transcript_export/transcript_paragraphs.h"
#include "media/transcript_file.h"

namespace tv {

std::optional<TranscriptExport> transcript_export_for_video(const std::filesystem::path& video) {
  auto bytes = base::read_file(transcript_json_path(video));
  if (!bytes) return std::nullopt;
  auto read = read_transcript_json(*bytes);
  if (!read) return std::nullopt;
  const TranscriptDoc& doc = read->doc;
  if (doc.paragraphs.empty()) return std::nullopt;
  TranscriptExport e = transcript_export_header(video, read_video_info(video));
  // Paragraphs that match no words are dropped here, so the result can have none despite the check
  // above.
  e.paragraphs = export_paragraphs(doc, read_speaker_labels(video));
  return e;
}

}  // namespace tv
