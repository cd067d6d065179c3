#pragma once
// Lines out of a child's pipe. A child may write without ever ending a line;
// a line longer than kMaxLineBytes is handed over in pieces of that size
// rather than held whole, so no output can make a reader hold more.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace tv::render {

inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

using LineSink = std::function<void(std::string_view line)>;

class LineSplitter {
 public:
  // With `keep_newline` each line keeps its "\n".
  explicit LineSplitter(bool keep_newline) : keep_newline_(keep_newline) {}

  // Hands over every line the bytes complete.
  void feed(std::string_view bytes, const LineSink& sink);
  // Hands over what is left after the last line break, if anything.
  void finish(const LineSink& sink);

 private:
  bool keep_newline_;
  std::string pending_;
};

// Reads `pipe` to its end and hands over each line; the last one may lack its
// line break. Reading to the end matters: a child blocked on a full pipe
// would never finish.
void for_each_line(const base::UniqueFd& pipe, bool keep_newline, const LineSink& sink);

}  // namespace tv::render
