// A video's metadata/transcript.json: the words a clip's subtitles are built
// from, the normalisers the transcription reply goes through, and the
// transcript view's reading of it (through the document and directly, which
// must agree) down to every export format.
#include "clips/subtitle_lines.h"
#include "fuzz/support/fuzz_support.h"
#include "media/transcript_export/export_file.h"
#include "media/transcript_export/transcript_doc_reader.h"
#include "media/transcript_export/transcript_paragraphs.h"
#include "media/transcript_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::fuzz::Input in(data, size);
  const auto start = static_cast<std::int64_t>(in.take_u64(4));
  const auto end = start + static_cast<std::int64_t>(in.take_u64(4));
  auto doc = base::json::parse(in.rest());
  // The view's direct reader accepts what the parser accepts and reads the same.
  const auto direct = tv::read_transcript_json(in.rest());
  tv::fuzz::require(direct.has_value() == doc.ok(), "direct reader refuses as the parser does");
  if (!doc.ok()) return 0;
  const tv::TranscriptDoc read = tv::read_transcript_doc(*doc);
  tv::fuzz::require(direct->doc.words.size() == read.words.size() &&
                        direct->doc.paragraphs.size() == read.paragraphs.size(),
                    "direct reader finds the same words and paragraphs");
  for (std::size_t i = 0; i < read.words.size(); ++i) {
    const tv::TranscriptWord& a = direct->doc.words[i];
    const tv::TranscriptWord& b = read.words[i];
    tv::fuzz::require(a.s == b.s && a.e == b.e && a.w == b.w, "direct reader reads each word");
  }
  for (std::size_t i = 0; i < read.paragraphs.size(); ++i) {
    const tv::TranscriptParagraph& a = direct->doc.paragraphs[i];
    const tv::TranscriptParagraph& b = read.paragraphs[i];
    tv::fuzz::require(a.start == b.start && a.end == b.end && a.speaker == b.speaker,
                      "direct reader reads each paragraph");
  }
  tv::TranscriptExport e;
  e.heading = "h";
  e.paragraphs = tv::export_paragraphs(tv::read_transcript_doc(*doc), {});
  for (const char* format : {"txt", "srt", "vtt", "md", "docx"})
    (void)tv::transcript_export_bytes(e, format);
  if (auto words = tv::transcript_words_in_window(*doc, start, end); words.ok())
    (void)tv::group_words_into_lines(*words);
  if (!doc->is_object()) return 0;
  auto member = [&](const char* key) -> const base::json::Json* {
    auto it = doc->find(key);
    return it == doc->end() ? nullptr : &*it;
  };
  (void)tv::read_transcript_words(member("words"));
  (void)tv::read_transcript_paragraphs(member("paragraphs"));
  if (const auto* utterances = member("utterances"))
    (void)tv::paragraphs_from_utterances(*utterances);
  return 0;
}
