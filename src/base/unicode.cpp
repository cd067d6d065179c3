/*
 * Decodes, encodes, maps, trims and cuts UTF-8 text. Reading UTF-8 rests on `decode_one`, which
 * steps over one character or one invalid stretch, and writing it on `append_utf8`, which puts out
 * valid UTF-8 alone. Case mapping goes from UTF-8 through UTF-16 to ICU and back. The functions
 * that return a `string_view` cut the caller's text in place, so the results live no longer than
 * that text.
 */
#include "base/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace base::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One step of UTF-8 decoding. `len` is the number of bytes the step covers:
// for a valid sequence its length, for an invalid one the maximal ill-formed
// subpart (so a truncated sequence becomes one U+FFFD, as other decoders do).
struct Step {
  char32_t c;
  std::size_t len;
  bool valid;
};

// `i` must lie below `s.size()`. The length returned is at least 1 even for invalid input, which
// is what moves the loops over a text forward.
Step decode_one(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};

  std::size_t need;
  char32_t c;
  // The allowed range of the second byte rules out overlong forms,
  // surrogates and values above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  // 0xC0 and 0xC1 are left out as lead bytes: they could only spell values below 0x80, which take
  // one byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    // 0xE0 followed by less than 0xA0 would spell a value below 0x800, and 0xED followed by more
    // than 0x9F a surrogate.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {kReplacement, 1, false};
  }

  std::size_t len = 1;
  for (std::size_t k = 0; k < need; ++k) {
    if (i + len >= s.size()) return {kReplacement, len, false};
    const auto b = static_cast<unsigned char>(s[i + len]);
    const unsigned char min = k == 0 ? lo : 0x80;
    const unsigned char max = k == 0 ? hi : 0xBF;
    // The byte that does not fit is left out of `len`, so the next step reads it afresh: E2 41
    // gives one U+FFFD and then "A".
    if (b < min || b > max) return {kReplacement, len, false};
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
    c = (c << 6) | (b & 0x3F);
    ++len;
  }
  return {c, len, true};
}

void append_utf8(std::string& out, char32_t c) {
  // Surrogates have no UTF-8 form. `from_utf16` relies on this line to turn an unpaired one into
  // U+FFFD.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Counting and cutting treat each invalid byte as one character.
std::size_t char_len(std::string_view s, std::size_t i) {
  // This differs from `decode`: a text ending in the cut-off sequence E2 82 counts as two
  // characters here but decodes to one U+FFFD.
  const Step st = decode_one(s, i);
  return st.valid ? st.len : 1;
}

bool white_space_at(std::string_view s, std::size_t i, std::size_t& len) {
  const Step st = decode_one(s, i);
  len = st.valid ? st.len : 1;
  return st.valid && is_white_space(st.c);
}

std::u16string to_utf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (char32_t c : decode(s)) {
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper ten bits give 0xD83D and whose lower ten give 0xDE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string from_utf16(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    append_utf8(out, c);
  }
  return out;
}

using CaseMap = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

std::string map_case(std::string_view s, CaseMap fn) {
  const std::u16string src = to_utf16(s);
  const auto* src_p = reinterpret_cast<const UChar*>(src.data());
  const auto src_len = static_cast<int32_t>(src.size());
  // Full case mapping can grow the text (one code unit to three at most).
  std::u16string dst(src.size() + 16, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  // The empty locale name selects ICU's root locale, so the result does not depend on the user's
  // language settings.
  int32_t n = fn(reinterpret_cast<UChar*>(dst.data()), static_cast<int32_t>(dst.size()), src_p,
                 src_len, "", &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    // On overflow ICU still returns the full length needed, so the second call gets a buffer of
    // just that size. The terminator that no longer fits raises a warning, which `U_FAILURE` does
    // not count.
    dst.assign(static_cast<std::size_t>(n), u'\0');
    // ICU functions do nothing when handed an error code that already holds a failure.
    err = U_ZERO_ERROR;
    n = fn(reinterpret_cast<UChar*>(dst.data()), n, src_p, src_len, "", &err);
  }
  // If ICU fails, the text comes back with its case unchanged, but still as valid UTF-8.
  if (U_FAILURE(err)) return lossy_utf8(s);
  dst.resize(static_cast<std::size_t>(n));
  return from_utf16(dst);
}

}  // namespace

std::string to_lower(std::string_view s) {
  return map_case(s, u_strToLower);
}
std::string to_upper(std::string_view s) {
  return map_case(s, u_strToUpper);
}

bool is_white_space(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_alphabetic(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_alphanumeric(char32_t c) {
  return is_alphabetic(c) || is_numeric(c);
}

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  std::size_t len = 0;
  while (i < s.size() && white_space_at(s, i, len)) i += len;
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  // Walking forward keeps multi-byte characters whole.
  std::size_t end = 0;
  std::size_t len = 0;
  for (std::size_t i = 0; i < s.size(); i += len) {
    // `end` moves past each character that is not white space, so inner spaces stay: " a b " ends
    // at 4.
    if (!white_space_at(s, i, len)) end = i + len;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) {
  return trim_end(trim_start(s));
}

std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> out;
  // `npos` means that no piece is open.
  std::size_t start = std::string_view::npos;
  std::size_t len = 0;
  for (std::size_t i = 0; i < s.size(); i += len) {
    if (white_space_at(s, i, len)) {
      if (start != std::string_view::npos) out.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
  }
  // A piece that runs to the end of the text has no white space after it to close it.
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

std::size_t count_chars(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += char_len(s, i)) ++n;
  return n;
}

std::u32string decode(std::string_view s) {
  std::u32string out;
  // A step covers at least one byte, so the byte count is an upper bound for the characters.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Step st = decode_one(s, i);
    out += st.c;
    i += st.len;
  }
  return out;
}

std::string encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) append_utf8(out, c);
  return out;
}

std::string encode(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Step st = decode_one(s, i);
    if (!st.valid) return false;
    i += st.len;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return encode(decode(bytes));
}

std::string escape_controls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  auto escaped = [&out](unsigned value) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[(value >> 4) & 0xF];
    out += kHex[value & 0xF];
  };
  for (std::size_t i = 0; i < s.size();) {
    const Step st = decode_one(s, i);
    if (!st.valid) {
      // An invalid stretch keeps its bytes visible one by one: E2 82 becomes "\xe2\x82".
      for (std::size_t k = 0; k < st.len; ++k) escaped(static_cast<unsigned char>(s[i + k]));
    } else if (st.c < 0x20 || (st.c >= 0x7F && st.c <= 0x9F)) {
      // The value is escaped, not its bytes: U+0085, stored as C2 85, becomes "\x85".
      escaped(static_cast<unsigned>(st.c));
    } else {
      out.append(s.substr(i, st.len));
    }
    i += st.len;
  }
  return out;
}

std::string_view take_chars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  // Stops early when the text has fewer than `n` characters, and then returns all of it.
  for (std::size_t k = 0; k < n && i < s.size(); ++k) i += char_len(s, i);
  return s.substr(0, i);
}

}  // namespace base::text
