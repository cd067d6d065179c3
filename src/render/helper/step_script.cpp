#include "render/helper/step_script.h"

#include <cstdio>

#include "render/helper/duplicate_rule.h"

namespace tv::render::helper {

std::string js_string_literal(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '<':
        // Harmless in an evaluated script; kept out anyway so the text can
        // never close an enclosing element.
        out += "\\u003c";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else if (c == 0xe2 && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
          // U+2028 and U+2029 end a line inside older script parsers.
          out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string step_script(const std::vector<std::int64_t>& times,
                        std::optional<std::int64_t> previous_time, std::string_view previous_key) {
  std::string list = "[";
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (i) list += ',';
    list += std::to_string(times[i]);
  }
  list += ']';
  // The same test as DuplicateRule, plus "a key that is not a string is never
  // a duplicate".
  return "(function(ts,pt,pk){var ks=[];for(var i=0;i<ts.length;i++){var t=ts[i];"
         "var k=window.setCurrentMs(t);k=typeof k==='string'?k:'';"
         "var d=k!==''&&pt!==null&&t>pt&&t-pt<=" +
         std::to_string(kMaxFrameStepMs) +
         "&&k===pk;ks.push(k);pt=t;pk=k;if(!d)break;}return ks;})(" + list + "," +
         (previous_time ? std::to_string(*previous_time) : std::string("null")) + "," +
         js_string_literal(previous_key) + ")";
}

}  // namespace tv::render::helper
