/*
 * Converts bytes and text between encodings, checks UUID text and parses whole strings as numbers.
 * The two percent decoders share one loop that differs only in how it treats a plus sign, and the
 * two UUID checks share one shape test. Base64, random UUIDs and SHA-256 come from GLib, whose
 * returned buffers are copied into a std::string and then freed with g_free. Parsers report bad
 * input as an empty optional.
 */
#include "base/encoding.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace base {
namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // An escape needs two more characters, so a "%" among the last two bytes is copied as it is.
    if (c == '%' && i + 2 < s.size()) {
      const int hi = hex_value(s[i + 1]);
      const int lo = hex_value(s[i + 2]);
      // With a bad digit only the "%" is copied and the scan goes on right after it, so "%G%41"
      // becomes "%GA".
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_is_space && c == '+' ? ' ' : c);
  }
  return out;
}

}  // namespace

std::string percent_encode(std::string_view s, std::string_view keep) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Three output bytes per input byte is the worst case, so the string does not grow again.
  out.reserve(s.size() * 3);
  // The bytes must be unsigned: a negative char shifted right would index before the digit table.
  // Byte 0xC3 becomes "%C3".
  for (unsigned char c : s) {
    if (is_unreserved(c) || keep.find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string percent_decode(std::string_view s) { return decode(s, false); }

std::string form_decode(std::string_view s) { return decode(s, true); }

std::string url_for_log(std::string_view url) {
  const std::size_t query = url.find('?');
  const std::size_t fragment = url.find('#');
  // With neither mark present both positions are npos, the largest value, and the whole URL is
  // kept.
  std::string out(url.substr(0, std::min(query, fragment)));
  // A "?" after the "#" belongs to the fragment, so it gets no mark of its own.
  if (query < fragment) out += "?\u2026";
  if (fragment != std::string_view::npos) out += "#\u2026";
  return out;
}

std::string base64_encode(std::string_view bytes) {
  gchar* enc = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(enc);
  g_free(enc);
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  // GLib's decoder skips invalid characters silently; check the alphabet and
  // the padding first so that junk is refused instead of half-decoded.
  std::string t;
  t.reserve(text.size());
  for (char c : text) {
    // Line breaks are dropped before the length is checked, so wrapped text is accepted.
    if (c == '\n' || c == '\r') continue;
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '/' || c == '=';
    if (!ok) return std::nullopt;
    t.push_back(c);
  }
  // Padding is required: "QQ==" passes, "QQ" does not.
  if (t.size() % 4 != 0) return std::nullopt;
  const auto pad = t.find('=');
  // At most two "=" may stand, and only at the end: "Q===" and "QQ=A" are both refused.
  if (pad != std::string::npos &&
      (t.size() - pad > 2 || t.find_first_not_of('=', pad) != std::string::npos))
    return std::nullopt;
  gsize len = 0;
  guchar* dec = g_base64_decode(t.c_str(), &len);
  std::string out(reinterpret_cast<const char*>(dec), len);
  g_free(dec);
  return out;
}

std::string uuid_v4() {
  gchar* u = g_uuid_string_random();
  std::string out(u);
  g_free(u);
  return out;
}

namespace {
// Checks length, hyphen places and hex digits only; the version and variant digits may hold any
// value.
bool uuid_shape(std::string_view s, bool lower_only) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    const char c = s[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                 (!lower_only && c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}
}  // namespace

bool is_uuid_lower(std::string_view s) { return uuid_shape(s, true); }
bool is_uuid(std::string_view s) { return uuid_shape(s, false); }

std::optional<long long> parse_int(std::string_view s) {
  long long v = 0;
  if (s.empty()) return std::nullopt;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Stopping before the end means trailing junk, and a number out of range sets an error, so both
  // are refused. A leading "-" is accepted, a leading "+" is not.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<unsigned long long> parse_uint(std::string_view s) {
  unsigned long long v = 0;
  if (s.empty() || s[0] == '-' || s[0] == '+') return std::nullopt;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Uses a dot as the decimal point whatever the locale. Exponents such as "1e3" are accepted, and
// so are "inf" and "nan".
std::optional<double> parse_double(std::string_view s) {
  double v = 0;
  if (s.empty()) return std::nullopt;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string to_hex(std::string_view bytes) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  gchar* h = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                         reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(h);
  g_free(h);
  return out;
}

}  // namespace base
