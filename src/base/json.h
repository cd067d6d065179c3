#pragma once
// The JSON layer every record goes through.
//
// Reading is strict: a key given twice, trailing text, a value of the wrong kind
// or null for a non-optional field fails the whole read; integer fields take only
// integer literals; float fields take any number; unknown keys are skipped.
//
// Writing is ours (not nlohmann's dump) so that records come out exactly as the
// stored files expect: fields in declaration order, free objects with sorted
// keys, two-space pretty output with no final newline (or compact), 32-bit floats
// in their shortest round-trip form at their own width ("0.08", "1.0"), and
// non-finite numbers as null.

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace base::json {

// Untyped values: objects keep their keys sorted (std::map), which is the order
// free objects are written in.
using Json = nlohmann::json;

// Strict parse of a whole document.
Result<Json> parse(std::string_view text);

// ---------------------------------------------------------------------------
// Typed reading

// Thrown inside typed reads; read_record/from_json turn it into an Error.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Obj;

// read(j, out) overloads for the value kinds records use. Records provide
//   void read_json(const base::json::Obj& o, Record& out);
// found by argument-dependent lookup.
void read(const Json& j, bool& out);
void read(const Json& j, std::string& out);
void read(const Json& j, float& out);
void read(const Json& j, double& out);
void read(const Json& j, Json& out);

// Every template overload is declared before any is defined: the calls inside
// them are only found by ordinary lookup (Json and the std containers bring no
// ADL into this namespace), so a later declaration would be invisible to e.g.
// optional<vector<T>> or vector<Record>.
template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
void read(const Json& j, T& out);
template <class T>
void read(const Json& j, std::optional<T>& out);
template <class T>
void read(const Json& j, std::vector<T>& out);
template <class T>
void read(const Json& j, std::map<std::string, T>& out);
template <class T>
  requires requires(const Obj& o, T& t) { read_json(o, t); }
void read(const Json& j, T& out);

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
void read(const Json& j, T& out) {
  if (j.is_number_unsigned()) {
    auto v = j.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      throw ReadError("integer out of range");
    out = static_cast<T>(v);
  } else if (j.is_number_integer()) {
    auto v = j.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      throw ReadError("expected a non-negative integer");
    } else {
      if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        throw ReadError("integer out of range");
    }
    out = static_cast<T>(v);
  } else {
    throw ReadError("expected an integer");
  }
}

template <class T>
void read(const Json& j, std::optional<T>& out) {
  if (j.is_null()) {
    out.reset();
    return;
  }
  T v{};
  read(j, v);
  out = std::move(v);
}

template <class T>
void read(const Json& j, std::vector<T>& out) {
  if (!j.is_array()) throw ReadError("expected an array");
  out.clear();
  out.reserve(j.size());
  for (const auto& e : j) {
    T v{};
    read(e, v);
    out.push_back(std::move(v));
  }
}

template <class T>
void read(const Json& j, std::map<std::string, T>& out) {
  if (!j.is_object()) throw ReadError("expected an object");
  out.clear();
  for (auto it = j.begin(); it != j.end(); ++it) {
    T v{};
    read(it.value(), v);
    out.emplace(it.key(), std::move(v));
  }
}

// A view of one JSON object for record readers.
class Obj {
 public:
  explicit Obj(const Json& j);

  const Json& json() const { return j_; }
  bool has(std::string_view key) const;
  // The member, or nullptr when absent.
  const Json* find(std::string_view key) const;

  // Required member: absent fails the read.
  template <class T>
  void req(std::string_view key, T& out) const {
    const Json* v = find(key);
    if (!v) throw ReadError(std::string("missing field `") + std::string(key) + "`");
    get(key, *v, out);
  }
  // Optional member: absent leaves `out` as it is (the record's default).
  template <class T>
  void opt(std::string_view key, T& out) const {
    if (const Json* v = find(key)) get(key, *v, out);
  }

 private:
  template <class T>
  static void get(std::string_view key, const Json& v, T& out) {
    try {
      read(v, out);
    } catch (const ReadError& e) {
      throw ReadError(std::string(key) + ": " + e.what());
    }
  }
  const Json& j_;
};

// Records: read_json(const Obj&, T&) found by ADL.
template <class T>
  requires requires(const Obj& o, T& t) { read_json(o, t); }
void read(const Json& j, T& out) {
  if (!j.is_object()) throw ReadError("expected an object");
  read_json(Obj(j), out);
}

// Typed read of an already parsed value. The error message is the parse fault.
template <class T>
Result<T> from_json(const Json& j) {
  try {
    T out{};
    read(j, out);
    return out;
  } catch (const ReadError& e) {
    return Error(e.what());
  } catch (const nlohmann::json::exception& e) {
    return Error(e.what());
  }
}

// Strict parse plus typed read.
template <class T>
Result<T> read_record(std::string_view text) {
  auto j = parse(text);
  if (!j.ok()) return j.error();
  return from_json<T>(*j);
}

// ---------------------------------------------------------------------------
// Writing

enum class Style { Pretty, Compact };

// Shortest round-trip text of a number at its own width, with ".0" on whole
// values and an exponent ("1e20", "1.5e-7") outside the plain range.
std::string format_f32(float v);
std::string format_f64(double v);

class Writer {
 public:
  explicit Writer(Style style = Style::Pretty) : style_(style) {}

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view k);

  Writer& null();
  Writer& value(bool v);
  Writer& value(std::string_view v);
  Writer& value(const char* v) { return value(std::string_view(v)); }
  Writer& value(const std::string& v) { return value(std::string_view(v)); }
  Writer& value(float v);   // null when not finite
  Writer& value(double v);  // null when not finite
  Writer& value(std::int64_t v);
  Writer& value(std::uint64_t v);
  Writer& value(int v) { return value(static_cast<std::int64_t>(v)); }
  Writer& value(unsigned v) { return value(static_cast<std::uint64_t>(v)); }
  Writer& value(long long v) { return value(static_cast<std::int64_t>(v)); }
  Writer& value(unsigned long long v) { return value(static_cast<std::uint64_t>(v)); }
  Writer& json(const Json& v);  // untyped: objects with sorted keys

  // key + value in one call, for record writers.
  template <class T>
  Writer& field(std::string_view k, const T& v);

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void newline_indent();

  Style style_;
  std::string out_;
  struct Level {
    bool is_object;
    bool empty = true;
  };
  std::vector<Level> stack_;
  bool after_key_ = false;
};

// write(w, v) for composite values; records provide
//   void write_json(base::json::Writer& w, const Record& r);
template <class T>
  requires requires(Writer& w, const T& v) { w.value(v); }
void write(Writer& w, const T& v) {
  w.value(v);
}

inline void write(Writer& w, const Json& v) { w.json(v); }

template <class T>
void write(Writer& w, const std::optional<T>& v) {
  if (v)
    write(w, *v);
  else
    w.null();
}

template <class T>
void write(Writer& w, const std::vector<T>& v) {
  w.begin_array();
  for (const auto& e : v) write(w, e);
  w.end_array();
}

template <class T>
void write(Writer& w, const std::map<std::string, T>& m) {
  w.begin_object();
  for (const auto& [k, v] : m) {
    w.key(k);
    write(w, v);
  }
  w.end_object();
}

template <class T>
  requires requires(Writer& w, const T& v) { write_json(w, v); }
void write(Writer& w, const T& v) {
  write_json(w, v);
}

template <class T>
Writer& Writer::field(std::string_view k, const T& v) {
  key(k);
  write(*this, v);
  return *this;
}

// Whole documents.
template <class T>
std::string to_pretty(const T& v) {
  Writer w(Style::Pretty);
  write(w, v);
  return w.take();
}

template <class T>
std::string to_compact(const T& v) {
  Writer w(Style::Compact);
  write(w, v);
  return w.take();
}

// Escapes a string as a JSON string literal, quotes included. Non-ASCII text is
// kept as UTF-8; control characters become \uXXXX (or \n, \t, ...).
std::string quote(std::string_view s);

// A JSON text as a string literal (quotes included) made of ASCII only, for a
// page script that hands it to JSON.parse. Non-ASCII characters inside the
// text's strings become \uXXXX escapes of the text itself (escaped once more
// for the literal), so neither the script nor the string it holds needs wide
// characters; invalid UTF-8 becomes U+FFFD. Only for JSON text: outside
// strings such escapes would not parse.
std::string quote_ascii_json(std::string_view json_text);

}  // namespace base::json
