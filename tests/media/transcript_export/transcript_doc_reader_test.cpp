// The direct reader must give what parsing the document and reading it
// leniently gives, refusals included, for every shape a damaged or hostile
// transcript.json can take.

#include "media/transcript_export/transcript_doc_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json.h"
#include "three_paragraphs.h"

namespace tv {
namespace {

std::string describe(const TranscriptDoc& doc, const std::string& text) {
  std::string out = "text=" + text + "\n";
  for (const auto& w : doc.words)
    out += "w " + std::to_string(w.s) + " " + std::to_string(w.e) + " [" + w.w + "]\n";
  for (const auto& p : doc.paragraphs)
    out += "p " + std::to_string(p.start) + " " + std::to_string(p.end) + " " +
           (p.speaker ? "[" + *p.speaker + "]" : "-") + "\n";
  return out;
}

// What the view read before: the whole document, then its members.
std::optional<std::string> through_the_document(std::string_view bytes) {
  auto root = base::json::parse(bytes);
  if (!root) return std::nullopt;
  std::string text;
  if (root->is_object())
    if (auto it = root->find("text"); it != root->end() && it->is_string()) text = it->get<std::string>();
  return describe(read_transcript_doc(*root), text);
}

std::optional<std::string> directly(std::string_view bytes) {
  auto read = read_transcript_json(bytes);
  if (!read) return std::nullopt;
  return describe(read->doc, read->text);
}

std::string nested(int levels) {
  return R"({"words":[{"w":"a","x":)" + std::string(levels, '[') + std::string(levels, ']') + "}]}";
}

TEST(TranscriptDocReader, ReadsWhatTheDocumentReads) {
  const std::string cases[] = {
      kThreeParagraphsJson,
      // Damaged members: not objects, not integers, not strings, nested.
      R"({"words":[1,"x",null,[{"w":"in array"}],{"w":7,"s":1.5,"e":"9"},
                   {"w":"ok","s":-4,"e":9223372036854775807},
                   {"w":"big","s":9223372036854775808,"e":18446744073709551616},
                   {"w":{"w":"deep"},"s":{"s":3},"e":[4]}],
          "paragraphs":[{"speaker":5,"start":-1,"end":2.0},true,
                        {"speaker":"B","start":1,"end":9,"words":[{"w":"no"}]}],
          "text":"top"})",
      // Members in other places or of other kinds.
      R"({"words":{"w":"x"},"paragraphs":"p","text":["t"]})",
      R"({"inner":{"words":[{"w":"x"}],"text":"no"},"words":[]})",
      R"([{"words":[{"w":"x"}]}])",
      R"("just text")",
      "12",
      R"({"text":"caf\u00e9 \ud83d\udc4d","words":[{"w":"\"quoted\"\n"}]})",
      // Refused: malformed, trailing, duplicate keys at any depth, too deep.
      "",
      R"({"words":[)",
      R"({"words":[]} x)",
      R"({"words":[],"words":[]})",
      R"({"words":[{"w":"a","w":"b"}]})",
      R"({"other":{"k":{"z":1,"z":2}}})",
      R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10,"k":11,"l":12,"m":13,"n":14,
          "o":15,"p":16,"q":17,"r":18,"s":19,"a":20})",
      nested(509),
      nested(510),
  };
  for (const std::string& bytes : cases) EXPECT_EQ(directly(bytes), through_the_document(bytes)) << bytes;
  // The depth limit itself is met from both sides above.
  EXPECT_TRUE(directly(nested(509)));
  EXPECT_FALSE(directly(nested(510)));
}

}  // namespace
}  // namespace tv
