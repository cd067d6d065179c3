/*
 * Reads and writes the small XML bodies of S3 listing and deletion calls by searching for literal
 * tag text instead of building a tree. elements() cuts out the raw slices between tags,
 * decode_text() turns a slice into plain bytes, and the two parse functions combine them into
 * structs, or return nothing when a reply lacks the expected shape. The slices are views into the
 * caller's text, so that text must outlive them. Request bodies go the other way, through
 * escape().
 */
#include "objects/s3_xml.h"

#include "base/encoding.h"

namespace localbackend::s3xml {
namespace {

// Expects a code point that entity() has already checked. U+20AC, for one, takes the three-byte
// branch and becomes E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The character an entity's name (between '&' and ';') stands for.
std::optional<std::string> entity(std::string_view name) {
  if (name == "amp") return "&";
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "quot") return "\"";
  if (name == "apos") return "'";
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  const bool hex = name[1] == 'x' || name[1] == 'X';
  std::string_view digits = name.substr(hex ? 2 : 1);
  // Eight digits at most keep the sum below within 32 bits: hex FFFFFFFF just fits. "#x41" gives
  // the digits "41", so 4 * 16 + 1 = 65, the letter A.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t cp = 0;
  for (char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
  }
  // Zero, the surrogate halves and values past the end of Unicode have no valid UTF-8 form;
  // decode_text() then leaves the reference as it was written.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  std::string out;
  append_utf8(out, cp);
  return out;
}

std::string first_text(std::string_view xml, std::string_view tag) {
  auto found = elements(xml, tag);
  return found.empty() ? std::string() : decode_text(found.front());
}

}  // namespace

std::string decode_text(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  while (!raw.empty()) {
    const auto amp = raw.find('&');
    out += raw.substr(0, amp);
    if (amp == std::string_view::npos) break;
    raw.remove_prefix(amp);
    const auto semi = raw.find(';');
    std::optional<std::string> decoded;
    // The '&' sits at 0, so the longest name entity() takes ("#x" and eight digits) ends with its
    // ';' at 11. A semicolon farther off belongs to other text.
    if (semi != std::string_view::npos && semi <= 12) decoded = entity(raw.substr(1, semi - 1));
    if (decoded) {
      out += *decoded;
      raw.remove_prefix(semi + 1);
    } else {
      // An unknown or unfinished entity keeps its '&' as plain text, and stepping over that one
      // byte makes sure the loop moves on. Decoded output isn't scanned again, so "&amp;lt;" gives
      // "&lt;" and not "<".
      out.push_back('&');
      raw.remove_prefix(1);
    }
  }
  return out;
}

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Matches only the bare forms <tag>, <tag/> and </tag>; an opening tag with attributes is not
// found.
std::vector<std::string_view> elements(std::string_view xml, std::string_view tag) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::string empty = "<" + std::string(tag) + "/>";
  const std::string close = "</" + std::string(tag) + ">";
  std::vector<std::string_view> out;
  std::size_t at = 0;
  // Each form's next place is looked for again only once passed: searched
  // from each element, a reply of many elements of one form and none of the
  // other took a scan to its end per element (an engine's reply has no
  // bound on its size).
  auto o = xml.find(open);
  auto e = xml.find(empty);
  for (;;) {
    if (o != std::string_view::npos && o < at) o = xml.find(open, at);
    if (e != std::string_view::npos && e < at) e = xml.find(empty, at);
    if (e != std::string_view::npos && (o == std::string_view::npos || e < o)) {
      // A self-closed element yields an empty view, so it still counts as one element for callers
      // that check how many there are.
      out.emplace_back();
      at = e + empty.size();
      continue;
    }
    if (o == std::string_view::npos) break;
    const auto begin = o + open.size();
    const auto c = xml.find(close, begin);
    // An opening tag without its closing one ends the scan; the elements found before it are still
    // returned.
    if (c == std::string_view::npos) break;
    out.push_back(xml.substr(begin, c - begin));
    at = c + close.size();
  }
  return out;
}

// The root is looked for without its '>' because it may carry attributes such as a namespace. One
// entry without exactly one Key and one numeric Size refuses the whole page.
std::optional<ListPage> parse_list_page(std::string_view xml) {
  // A reply cut short would read as a shorter listing.
  if (xml.find("<ListBucketResult") == std::string_view::npos ||
      xml.find("</ListBucketResult>") == std::string_view::npos)
    return std::nullopt;
  ListPage page;
  for (auto contents : elements(xml, "Contents")) {
    auto key = elements(contents, "Key");
    auto size = elements(contents, "Size");
    if (key.size() != 1 || size.size() != 1) return std::nullopt;
    auto bytes = base::parse_uint(decode_text(size.front()));
    if (!bytes) return std::nullopt;
    // The XML layer comes off first and the percent-encoding second, the reverse of how the key
    // was wrapped: "a%26b" ends as "a&b".
    page.objects.push_back({base::percent_decode(decode_text(key.front())), *bytes});
  }
  if (first_text(xml, "IsTruncated") == "true") {
    page.next_token = first_text(xml, "NextContinuationToken");
    // A truncated page without a way on would make the listing loop.
    if (page.next_token.empty()) return std::nullopt;
  }
  return page;
}

// Asks for a non-quiet reply because parse_delete_result() counts the <Deleted> entries. The keys
// are not counted here, so the caller has to split longer lists.
std::string delete_request(const std::vector<std::string>& keys) {
  std::string out = R"(<?xml version="1.0" encoding="UTF-8"?><Delete><Quiet>false</Quiet>)";
  for (const auto& key : keys) out += "<Object><Key>" + escape(key) + "</Key></Object>";
  return out + "</Delete>";
}

std::optional<DeleteResult> parse_delete_result(std::string_view xml) {
  if (xml.find("<DeleteResult") == std::string_view::npos ||
      xml.find("</DeleteResult>") == std::string_view::npos)
    return std::nullopt;
  DeleteResult result;
  result.deleted = elements(xml, "Deleted").size();
  auto errors = elements(xml, "Error");
  if (!errors.empty()) {
    result.first_error = first_text(errors.front(), "Code");
    // An empty first_error means that nothing failed, so an error without a code needs some text
    // of its own.
    if (result.first_error.empty()) result.first_error = "error";
  }
  return result;
}

std::string error_code(std::string_view xml) { return first_text(xml, "Code"); }

}  // namespace localbackend::s3xml
