#include "base/json.h"

#include <charconv>
#include <set>

#include "base/json_last_key_wins.h"
#include "base/unicode.h"

namespace base::json {
namespace {

// Files on disk are untrusted; nesting deeper than any record needs is refused
// before it can exhaust the stack of the recursive readers and writers.
constexpr int kMaxDepth = 512;

struct DuplicateKey {
  std::string key;
};
struct TooDeep {};

// Lays out the shortest round-trip digits of `v` the way the stored files do.
// `max_int_exp` is the largest decimal-point position written without an
// exponent, `min_frac_exp` the smallest (exclusive) for leading zeros.
template <class F>
std::string format_float(F v, int max_int_exp, int min_frac_exp) {
  if (!std::isfinite(v)) return "null";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

  std::string out;
  if (!sci.empty() && sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits += c;
  int exp10 = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);

  // value = 0.d1..dn * 10^kk
  const int n = static_cast<int>(digits.size());
  const int kk = exp10 + 1;
  if (n <= kk && kk <= max_int_exp) {
    out += digits;
    out.append(static_cast<std::size_t>(kk - n), '0');
    out += ".0";
  } else if (0 < kk && kk <= max_int_exp) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (min_frac_exp < kk && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

}  // namespace

namespace {

// The library's DOM builder with our two refusals added: a key given twice
// in one object, and nesting past kMaxDepth. Its callback-driven parser would
// do the same, but after every object it scans the whole enclosing container
// for a discarded value, which makes a long array of objects (a transcript's
// words) quadratic to read.
class CheckedDomParser : public nlohmann::detail::json_sax_dom_parser<Json> {
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;

 public:
  CheckedDomParser(Json& root, bool refuse_duplicates)
      : Base(root, true), refuse_duplicates_(refuse_duplicates) {}

  bool start_object(std::size_t n) {
    enter();
    keys_.emplace_back();
    return Base::start_object(n);
  }
  bool key(std::string& k) {
    if (refuse_duplicates_ && !keys_.back().insert(k).second) throw DuplicateKey{k};
    return Base::key(k);
  }
  bool end_object() {
    keys_.pop_back();
    --depth_;
    return Base::end_object();
  }
  bool start_array(std::size_t n) {
    enter();
    return Base::start_array(n);
  }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }

 private:
  void enter() {
    if (depth_ >= kMaxDepth) throw TooDeep{};
    ++depth_;
  }
  bool refuse_duplicates_;
  int depth_ = 0;
  std::vector<std::set<std::string, std::less<>>> keys_;
};

Result<Json> parse_checked(std::string_view text, bool refuse_duplicates) {
  try {
    Json root;
    CheckedDomParser sax(root, refuse_duplicates);
    if (!Json::sax_parse(text.begin(), text.end(), &sax)) return Error("invalid JSON");
    return root;
  } catch (const DuplicateKey& d) {
    return Error("duplicate key " + quote(d.key));
  } catch (const TooDeep&) {
    return Error("JSON nested too deeply");
  } catch (const Json::exception& e) {
    return Error(e.what());
  }
}

}  // namespace

Result<Json> parse(std::string_view text) {
  return parse_checked(text, true);
}

Result<Json> parse_last_key_wins(std::string_view text) {
  return parse_checked(text, false);
}

// ---------------------------------------------------------------------------
// Typed reading

void read(const Json& j, bool& out) {
  if (!j.is_boolean()) throw ReadError("expected a boolean");
  out = j.get<bool>();
}

void read(const Json& j, std::string& out) {
  if (!j.is_string()) throw ReadError("expected a string");
  out = j.get_ref<const std::string&>();
}

// A number beyond the range of its field (a literal such as 1e400 reads as
// infinity) would be written back as null and then fail every later read of
// the record: the reader refuses it instead.
void read(const Json& j, float& out) {
  if (!j.is_number()) throw ReadError("expected a number");
  const double d = j.get<double>();
  if (!std::isfinite(d) || std::abs(d) > static_cast<double>(std::numeric_limits<float>::max()))
    throw ReadError("number out of range");
  out = static_cast<float>(d);
}

void read(const Json& j, double& out) {
  if (!j.is_number()) throw ReadError("expected a number");
  const double d = j.get<double>();
  if (!std::isfinite(d)) throw ReadError("number out of range");
  out = d;
}

void read(const Json& j, Json& out) {
  out = j;
}

Obj::Obj(const Json& j) : j_(j) {}

bool Obj::has(std::string_view key) const {
  return find(key) != nullptr;
}

const Json* Obj::find(std::string_view key) const {
  if (!j_.is_object()) return nullptr;
  auto it = j_.find(key);
  return it == j_.end() ? nullptr : &*it;
}

// ---------------------------------------------------------------------------
// Writing

std::string format_f32(float v) {
  return format_float(v, 13, -6);
}
std::string format_f64(double v) {
  return format_float(v, 16, -5);
}

namespace {

void append_u_escape(std::string& out, std::string_view backslash, unsigned unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += backslash;
  out += 'u';
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// Plain ASCII that a string literal holds as it is.
bool literal_as_is(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

void append_escaped_ascii(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    default:
      append_u_escape(out, "\\", c);
  }
}

}  // namespace

std::string quote(std::string_view s) {
  const std::string valid = text::lossy_utf8(s);
  std::string out;
  out.reserve(valid.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < valid.size()) {
    // Runs of characters kept as they are go in with one append: a page
    // patch is hundreds of kilobytes of them.
    std::size_t run = i;
    while (run < valid.size() && (literal_as_is(static_cast<unsigned char>(valid[run])) ||
                                  static_cast<unsigned char>(valid[run]) >= 0x80))
      ++run;
    out.append(valid, i, run - i);
    if (run == valid.size()) break;
    append_escaped_ascii(out, static_cast<unsigned char>(valid[run]));
    i = run + 1;
  }
  out += '"';
  return out;
}

std::string quote_ascii_json(std::string_view json_text) {
  std::string out;
  out.reserve(json_text.size() + json_text.size() / 8 + 2);
  out += '"';
  std::size_t i = 0;
  while (i < json_text.size()) {
    std::size_t run = i;
    while (run < json_text.size() && literal_as_is(static_cast<unsigned char>(json_text[run]))) ++run;
    out.append(json_text.data() + i, run - i);
    i = run;
    if (i == json_text.size()) break;
    const auto c = static_cast<unsigned char>(json_text[i]);
    if (c < 0x80) {
      append_escaped_ascii(out, c);
      ++i;
      continue;
    }
    // Bytes of multi-byte characters are all 0x80 or above, so the run holds
    // whole characters (and any invalid bytes, which decode as U+FFFD).
    std::size_t end = i;
    while (end < json_text.size() && static_cast<unsigned char>(json_text[end]) >= 0x80) ++end;
    // "\\uXXXX" in the literal is "\uXXXX" in its value: the escape is the
    // inner JSON text's, so the value stays ASCII too.
    for (char32_t cp : text::decode(json_text.substr(i, end - i))) {
      if (cp < 0x10000) {
        append_u_escape(out, "\\\\", cp);
      } else {
        const unsigned v = cp - 0x10000;
        append_u_escape(out, "\\\\", 0xD800 + (v >> 10));
        append_u_escape(out, "\\\\", 0xDC00 + (v & 0x3FF));
      }
    }
    i = end;
  }
  out += '"';
  return out;
}

void Writer::newline_indent() {
  if (style_ != Style::Pretty) return;
  out_ += '\n';
  out_.append(stack_.size() * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  Level& top = stack_.back();
  if (!top.empty) out_ += ',';
  top.empty = false;
  newline_indent();
}

Writer& Writer::begin_object() {
  before_value();
  out_ += '{';
  stack_.push_back({true});
  return *this;
}

Writer& Writer::end_object() {
  const bool empty = stack_.back().empty;
  stack_.pop_back();
  if (!empty) newline_indent();
  out_ += '}';
  return *this;
}

Writer& Writer::begin_array() {
  before_value();
  out_ += '[';
  stack_.push_back({false});
  return *this;
}

Writer& Writer::end_array() {
  const bool empty = stack_.back().empty;
  stack_.pop_back();
  if (!empty) newline_indent();
  out_ += ']';
  return *this;
}

Writer& Writer::key(std::string_view k) {
  Level& top = stack_.back();
  if (!top.empty) out_ += ',';
  top.empty = false;
  newline_indent();
  out_ += quote(k);
  out_ += style_ == Style::Pretty ? ": " : ":";
  after_key_ = true;
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}

Writer& Writer::value(bool v) {
  before_value();
  out_ += v ? "true" : "false";
  return *this;
}

Writer& Writer::value(std::string_view v) {
  before_value();
  out_ += quote(v);
  return *this;
}

Writer& Writer::value(float v) {
  before_value();
  out_ += format_f32(v);
  return *this;
}

Writer& Writer::value(double v) {
  before_value();
  out_ += format_f64(v);
  return *this;
}

Writer& Writer::value(std::int64_t v) {
  before_value();
  out_ += std::to_string(v);
  return *this;
}

Writer& Writer::value(std::uint64_t v) {
  before_value();
  out_ += std::to_string(v);
  return *this;
}

Writer& Writer::json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean:
      return value(v.get<bool>());
    case Json::value_t::number_integer:
      return value(v.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return value(v.get<std::uint64_t>());
    case Json::value_t::number_float:
      return value(v.get<double>());
    case Json::value_t::string:
      return value(v.get_ref<const std::string&>());
    case Json::value_t::array:
      begin_array();
      for (const auto& e : v) json(e);
      return end_array();
    case Json::value_t::object:
      // nlohmann's object is a std::map, so iteration is already in ascending
      // byte order.
      begin_object();
      for (auto it = v.begin(); it != v.end(); ++it) {
        key(it.key());
        json(it.value());
      }
      return end_object();
    case Json::value_t::binary:
      begin_array();
      for (auto b : v.get_binary()) value(static_cast<std::uint64_t>(b));
      return end_array();
    case Json::value_t::null:
    case Json::value_t::discarded:
    default:
      return null();
  }
}

}  // namespace base::json
