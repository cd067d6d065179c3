#pragma once
// Program text enters page scripts only as JSON literals.
//
//   cx.run_script(rx::js::call("window.setCurrentMs", ms));
//   cx.eval("const el = document.getElementById(" + rx::js::lit(id) + "); ...");

#include <string>
#include <string_view>

#include "base/json.h"

namespace tv::rx::js {

inline std::string lit(std::string_view s) {
  return base::json::quote(s);
}
inline std::string lit(const char* s) {
  return base::json::quote(s);
}
inline std::string lit(const std::string& s) {
  return base::json::quote(s);
}
inline std::string lit(bool b) {
  return b ? "true" : "false";
}
inline std::string lit(const base::json::Json& v) {
  base::json::Writer w(base::json::Style::Compact);
  w.json(v);
  return w.take();
}
template <class N>
requires std::is_arithmetic_v<N> std::string lit(N n) {
  base::json::Writer w(base::json::Style::Compact);
  w.value(n);
  return w.take();
}

// "fn(arg1,arg2)" with every argument as a literal. `fn` is program text,
// never data.
template <class... A>
std::string call(std::string_view fn, const A&... args) {
  std::string out(fn);
  out += '(';
  bool first = true;
  ((out += (first ? "" : ","), out += lit(args), first = false), ...);
  out += ");";
  return out;
}

}  // namespace tv::rx::js
