/*
 * Normalises loosely shaped transcription JSON into the fixed shapes that get stored. A fresh
 * object is built for each input element and known members are copied into it, so unknown ones
 * fall away. One element in gives one element out, in the same order; a malformed element turns
 * into a zeroed one instead of being dropped, which keeps word indexes aligned with the input.
 * Times of words and paragraphs alike go through transcript_int, so a bad time reads as 0 and
 * never stops the conversion.
 */
#include "media/transcript_file.h"

#include <limits>
#include <string>

#include "media/metadata_dir.h"

namespace tv {
namespace {

using base::json::Json;

const Json* transcript_member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// The short key when present (whatever its value), else the long one.
const Json* short_or_long(const Json& obj, const char* short_key, const char* long_key) {
  // Presence decides, not type: for {"s": null, "start": 500} the null is picked and later reads
  // as 0, and the 500 is not looked at.
  if (const Json* v = transcript_member(obj, short_key)) return v;
  return transcript_member(obj, long_key);
}

std::string string_or_empty(const Json* v) {
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

Json paragraph_from(const Json& element, bool keep_empty_speaker) {
  Json p = Json::object();
  if (!element.is_object()) {
    p["text"] = "";
    p["start"] = 0;
    p["end"] = 0;
    return p;
  }
  p["text"] = string_or_empty(transcript_member(element, "text"));
  p["start"] = transcript_int(transcript_member(element, "start"));
  p["end"] = transcript_int(transcript_member(element, "end"));
  // The speaker member is written just for string values, so readers can take its absence as "no
  // speaker".
  const Json* speaker = transcript_member(element, "speaker");
  if (speaker && speaker->is_string() &&
      (keep_empty_speaker || !speaker->get_ref<const std::string&>().empty()))
    p["speaker"] = *speaker;
  return p;
}

}  // namespace

std::filesystem::path transcript_json_path(const std::filesystem::path& video) {
  return metadata_dir_path(video) / "transcript.json";
}

std::int64_t transcript_int(const Json* member) {
  if (!member) return 0;
  if (member->is_number_unsigned()) {
    const auto v = member->get<std::uint64_t>();
    // A value above the signed maximum would not survive the cast below, so it reads as 0 like
    // other unusable input.
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
    return static_cast<std::int64_t>(v);
  }
  if (member->is_number_integer()) return member->get<std::int64_t>();
  return 0;
}

Json read_transcript_words(const Json* value) {
  Json out = Json::array();
  if (!value || !value->is_array()) return out;
  for (const Json& element : *value) {
    Json word = Json::object();
    // The empty word holds the place of the bad element; skipping it would shift the index of the
    // words after it.
    if (!element.is_object()) {
      word["s"] = 0;
      word["e"] = 0;
      word["w"] = "";
      out.push_back(std::move(word));
      continue;
    }
    word["s"] = transcript_int(short_or_long(element, "s", "start"));
    word["e"] = transcript_int(short_or_long(element, "e", "end"));
    word["w"] = string_or_empty(short_or_long(element, "w", "text"));
    const Json* speaker = short_or_long(element, "sp", "speaker");
    if (speaker && speaker->is_string()) word["sp"] = *speaker;
    out.push_back(std::move(word));
  }
  return out;
}

Json read_transcript_paragraphs(const Json* value) {
  Json out = Json::array();
  if (!value || !value->is_array()) return out;
  for (const Json& element : *value) out.push_back(paragraph_from(element, true));
  return out;
}

Json paragraphs_from_utterances(const Json& utterances) {
  Json paragraphs = Json::array();
  if (utterances.is_array())
    for (const Json& element : utterances) paragraphs.push_back(paragraph_from(element, false));
  return Json{{"paragraphs", std::move(paragraphs)}};
}

}  // namespace tv
