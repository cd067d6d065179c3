#include "media/transcript_export/transcript_doc_reader.h"

#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "base/json.h"

namespace tv {
namespace {

using base::json::Json;

// base::json::parse refuses deeper documents; a transcript must read the same.
constexpr std::size_t kMaxDepth = 512;

// What a value is to the transcript, from where it stands.
enum class Role {
  Other,       // read for validity only
  Root,        // the top-level object
  Words,       // the root's `words` array
  Paragraphs,  // the root's `paragraphs` array
  Word,        // an object in `words`
  Paragraph,   // an object in `paragraphs`
};

// The keys of one open object: a word has three or four, so a short list
// searched in order beats a tree; a large object moves to a set.
class KeySet {
 public:
  void clear() {
    few_.clear();
    many_.clear();
  }
  // False when the key was there already.
  bool insert(const std::string& key) {
    if (!many_.empty()) return many_.insert(key).second;
    for (const std::string& k : few_)
      if (k == key) return false;
    few_.push_back(key);
    if (few_.size() > kFew) many_.insert(few_.begin(), few_.end());
    return true;
  }

 private:
  static constexpr std::size_t kFew = 16;
  std::vector<std::string> few_;
  std::set<std::string, std::less<>> many_;
};

struct Level {
  Role role = Role::Other;
  KeySet keys;
  std::string key;  // the object's last key
};

std::int64_t int_of(std::uint64_t v) {
  return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
             ? 0
             : static_cast<std::int64_t>(v);
}

class Reader {
 public:
  explicit Reader(TranscriptReading& out) : out_(out) {}

  bool null() { return scalar(); }
  bool boolean(bool) { return scalar(); }
  bool number_integer(std::int64_t v) { return number(v); }
  bool number_unsigned(std::uint64_t v) { return number(int_of(v)); }
  bool number_float(double, const std::string&) { return scalar(); }
  bool binary(Json::binary_t&) { return scalar(); }
  bool string(std::string& v) {
    if (depth_ == 0) return true;
    Level& parent = levels_[depth_ - 1];
    switch (parent.role) {
      case Role::Root:
        if (parent.key == "text") out_.text = std::move(v);
        break;
      case Role::Word:
        if (parent.key == "w") out_.doc.words.back().w = std::move(v);
        break;
      case Role::Paragraph:
        if (parent.key == "speaker") out_.doc.paragraphs.back().speaker = std::move(v);
        break;
      default:
        element_of_list();
    }
    return true;
  }

  bool start_object(std::size_t) { return enter(true); }
  bool start_array(std::size_t) { return enter(false); }
  bool end_object() { return leave(); }
  bool end_array() { return leave(); }
  bool key(std::string& k) {
    Level& level = levels_[depth_ - 1];
    if (!level.keys.insert(k)) return false;
    level.key = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  // A value that is not an object in `words` or `paragraphs` still takes a
  // place there, read as zero and empty.
  void element_of_list() {
    if (depth_ == 0) return;
    const Role parent = levels_[depth_ - 1].role;
    if (parent == Role::Words) out_.doc.words.emplace_back();
    if (parent == Role::Paragraphs) out_.doc.paragraphs.emplace_back();
  }
  bool scalar() {
    element_of_list();
    return true;
  }
  bool number(std::int64_t v) {
    if (depth_ == 0) return true;
    const Level& parent = levels_[depth_ - 1];
    if (parent.role == Role::Word) {
      if (parent.key == "s") out_.doc.words.back().s = v;
      if (parent.key == "e") out_.doc.words.back().e = v;
    } else if (parent.role == Role::Paragraph) {
      if (parent.key == "start") out_.doc.paragraphs.back().start = v;
      if (parent.key == "end") out_.doc.paragraphs.back().end = v;
    } else {
      element_of_list();
    }
    return true;
  }

  Role role_of_new(bool object) {
    if (depth_ == 0) return object ? Role::Root : Role::Other;
    const Level& parent = levels_[depth_ - 1];
    switch (parent.role) {
      case Role::Root:
        if (!object && parent.key == "words") return Role::Words;
        if (!object && parent.key == "paragraphs") return Role::Paragraphs;
        return Role::Other;
      case Role::Words:
        out_.doc.words.emplace_back();
        return object ? Role::Word : Role::Other;
      case Role::Paragraphs:
        out_.doc.paragraphs.emplace_back();
        return object ? Role::Paragraph : Role::Other;
      default:
        return Role::Other;
    }
  }

  bool enter(bool object) {
    if (depth_ >= kMaxDepth) return false;
    const Role role = role_of_new(object);
    // Levels are kept and reused: the words open and close 20,000 of them.
    if (levels_.size() == depth_) levels_.emplace_back();
    Level& level = levels_[depth_++];
    level.role = role;
    level.keys.clear();
    level.key.clear();
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }

  TranscriptReading& out_;
  std::vector<Level> levels_;
  std::size_t depth_ = 0;
};

}  // namespace

std::optional<TranscriptReading> read_transcript_json(std::string_view bytes) {
  TranscriptReading out;
  try {
    Reader reader(out);
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &reader)) return std::nullopt;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  return out;
}

}  // namespace tv
