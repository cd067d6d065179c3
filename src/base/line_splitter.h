#pragma once
// Lines out of a child's output stream. A child may write without ever ending
// a line; a line longer than kMaxLineBytes is handed over in pieces of that
// size rather than held whole, so no output can make a reader hold more.
// Bytes pass through untouched: progress output is not always valid UTF-8.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace base {

inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

using LineSink = std::function<void(std::string_view line)>;

struct LineRules {
  // Each line keeps the "\n" that ended it.
  bool keep_newline = false;
  // "\r" ends a line too, as progress output redraws its line with it ("\r\n"
  // ends one line). Lines then never keep their terminator.
  bool carriage_return_ends_line = false;
};

class LineSplitter {
 public:
  explicit LineSplitter(LineRules rules = {}) : rules_(rules) {}

  // Hands over every line the bytes complete.
  void feed(std::string_view bytes, const LineSink& sink);
  // Hands over what is left after the last line break, if anything.
  void finish(const LineSink& sink);

 private:
  void emit(std::string_view piece, const LineSink& sink);

  LineRules rules_;
  std::string pending_;
  bool after_cr_ = false;
};

// Reads `pipe` to its end and hands over each line; the last one may lack its
// line break. Reading to the end matters: a child blocked on a full pipe
// would never finish.
void for_each_line(const UniqueFd& pipe, LineRules rules, const LineSink& sink);

}  // namespace base
