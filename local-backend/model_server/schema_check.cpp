/*
 * Walks a JSON value and a schema side by side and reports the first mismatch as a place and a
 * reason. `check` tests one value against one schema and calls itself for alternatives, array
 * items and object members, lengthening the path as it goes down and handing the first failure
 * straight back up. Keywords it does not know constrain nothing. Nothing is stored between calls,
 * so concurrent checks do not affect each other.
 */
#include "model_server/schema_check.h"

#include <fmt/format.h>

#include <cmath>

#include "base/unicode.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

// Schemas come from requests: recursion is bounded.
constexpr int kMaxDepth = 32;

// The types overlap: 3 is both "number" and "integer", and 3.0 passes as "integer" while 3.5 does
// not.
bool has_type(const Json& value, const std::string& type) {
  if (type == "object") return value.is_object();
  if (type == "array") return value.is_array();
  if (type == "string") return value.is_string();
  if (type == "boolean") return value.is_boolean();
  if (type == "null") return value.is_null();
  if (type == "number") return value.is_number();
  // A float with no fraction is an integer, however large (a cast to an
  // integer type would be undefined beyond its range).
  if (type == "integer")
    return value.is_number_integer() ||
           (value.is_number_float() && std::isfinite(value.get<double>()) &&
            std::trunc(value.get<double>()) == value.get<double>());
  return true;  // an unknown type name constrains nothing
}

// The top-level value has an empty path, which would leave a message starting with a bare colon.
std::string where(const std::string& path) { return path.empty() ? "the answer" : path; }

std::optional<std::string> check(const Json& v, const Json& s, const std::string& path, int depth) {
  // Counts steps through the schema, including those into alternatives that stay on the same
  // value. Depths 0 to 32 are checked and 33 fails, so a schema nested too far is an error, not a
  // pass.
  if (depth > kMaxDepth) return where(path) + ": nested too deeply";
  // A schema may be a plain boolean: true accepts any value, false accepts none.
  if (s.is_boolean()) {
    if (!s.get<bool>()) return where(path) + ": not allowed";
    return std::nullopt;
  }
  if (!s.is_object()) return std::nullopt;

  if (auto t = s.find("type"); t != s.end()) {
    bool ok = false;
    std::string names;
    if (t->is_string()) {
      ok = has_type(v, t->get<std::string>());
      names = t->get<std::string>();
    } else if (t->is_array()) {
      for (const auto& each : *t) {
        // Entries that are not strings are passed over. The others are joined for the message, so
        // a number tested against ["string", "null"] gives "expected string or null".
        if (!each.is_string()) continue;
        ok = ok || has_type(v, each.get<std::string>());
        names += (names.empty() ? "" : " or ") + each.get<std::string>();
      }
    } else {
      ok = true;
    }
    if (!ok) return fmt::format("{}: expected {}", where(path), names);
  }
  if (auto e = s.find("enum"); e != s.end() && e->is_array()) {
    bool found = false;
    // Compares whole JSON values, so objects and arrays can be listed too, and 1 equals 1.0.
    for (const auto& each : *e) found = found || each == v;
    if (!found) return where(path) + ": not one of the allowed values";
  }
  if (auto c = s.find("const"); c != s.end() && *c != v) return where(path) + ": not the required value";

  // One loop serves all three keywords: "allOf" leaves at its first failure, while the other two
  // go through the whole list to count the matches.
  for (const char* key : {"allOf", "anyOf", "oneOf"}) {
    auto alt = s.find(key);
    if (alt == s.end() || !alt->is_array()) continue;
    int matches = 0;
    std::optional<std::string> first_failure;
    for (const auto& sub : *alt) {
      // The path stays the same because each alternative looks at the same value; the depth still
      // grows, which bounds alternatives nested in alternatives.
      auto failure = check(v, sub, path, depth + 1);
      if (!failure) ++matches;
      else if (!first_failure) first_failure = failure;
      if (std::string_view(key) == "allOf" && failure) return failure;
    }
    // With no match in a list that has entries, first_failure is set, so the user reads why the
    // first alternative did not fit.
    if (std::string_view(key) == "anyOf" && matches == 0 && !alt->empty())
      return first_failure;
    // Exactly one may match. Two fitting alternatives have no failure to quote, hence the separate
    // message.
    if (std::string_view(key) == "oneOf" && matches != 1 && !alt->empty())
      return matches == 0 ? first_failure
                          : std::optional<std::string>(where(path) + ": fits more than one choice");
  }

  // From here on each group applies to values of its own kind: "minimum" in a schema without
  // "type" lets a string through. Both number bounds are inclusive.
  if (v.is_number()) {
    const double x = v.get<double>();
    if (auto m = s.find("minimum"); m != s.end() && m->is_number() && x < m->get<double>())
      return fmt::format("{}: below the minimum {}", where(path), m->dump());
    if (auto m = s.find("maximum"); m != s.end() && m->is_number() && x > m->get<double>())
      return fmt::format("{}: above the maximum {}", where(path), m->dump());
  }
  if (v.is_string()) {
    // Length is taken in characters, not bytes. The unsigned test on each limit passes over
    // negative numbers and fractions, which have no meaning as a size.
    const auto n = base::text::count_chars(v.get_ref<const std::string&>());
    if (auto m = s.find("minLength"); m != s.end() && m->is_number_unsigned() && n < m->get<std::size_t>())
      return fmt::format("{}: shorter than {} characters", where(path), m->get<std::size_t>());
    if (auto m = s.find("maxLength"); m != s.end() && m->is_number_unsigned() && n > m->get<std::size_t>())
      return fmt::format("{}: longer than {} characters", where(path), m->get<std::size_t>());
  }
  if (v.is_array()) {
    if (auto m = s.find("minItems"); m != s.end() && m->is_number_unsigned() && v.size() < m->get<std::size_t>())
      return fmt::format("{}: fewer than {} items", where(path), m->get<std::size_t>());
    if (auto m = s.find("maxItems"); m != s.end() && m->is_number_unsigned() && v.size() > m->get<std::size_t>())
      return fmt::format("{}: more than {} items", where(path), m->get<std::size_t>());
    if (auto items = s.find("items"); items != s.end()) {
      for (std::size_t i = 0; i < v.size(); ++i) {
        // The index goes into the path, so the third item of "topics" is reported as "topics[2]".
        if (auto f = check(v[i], *items, fmt::format("{}[{}]", path, i), depth + 1)) return f;
      }
    }
  }
  if (v.is_object()) {
    // Points into the schema, which outlives this call; null means that no property is described.
    const Json* props = nullptr;
    if (auto p = s.find("properties"); p != s.end() && p->is_object()) props = &*p;
    // Runs before the members are visited, so a missing key is reported ahead of a wrong value in
    // another one.
    if (auto r = s.find("required"); r != s.end() && r->is_array()) {
      for (const auto& name : *r) {
        if (name.is_string() && !v.contains(name.get<std::string>()))
          return fmt::format("{}: '{}' is missing", where(path), name.get<std::string>());
      }
    }
    auto extra = s.find("additionalProperties");
    for (auto it = v.begin(); it != v.end(); ++it) {
      // Joins the levels with a dot, except at the top: "start" inside "topics[2]" becomes
      // "topics[2].start".
      const std::string child = path.empty() ? it.key() : path + "." + it.key();
      if (props && props->contains(it.key())) {
        if (auto f = check(it.value(), (*props)[it.key()], child, depth + 1)) return f;
      } else if (extra != s.end()) {
        // The recursive call would reject this as well, but with a plain "not allowed"; this
        // message names the extra key. Without an "additionalProperties" keyword, members that are
        // not described pass unchecked.
        if (extra->is_boolean() && !extra->get<bool>())
          return fmt::format("{}: '{}' is not expected", where(path), it.key());
        if (auto f = check(it.value(), *extra, child, depth + 1)) return f;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> schema_violation(const Json& value, const Json& schema) {
  return check(value, schema, "", 0);
}

}  // namespace localbackend
