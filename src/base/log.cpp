#include "base/log.h"

#include <cstdio>
#include <mutex>

#include "base/unicode.h"

namespace base {
namespace {

std::mutex& sink_mutex() {
  static std::mutex mu;
  return mu;
}

DiagSink& sink() {
  // Never destroyed: a detached job may still use it while the process exits.
  static DiagSink& s = *new DiagSink;
  return s;
}

}  // namespace

void diag_raw(std::string_view raw) {
  // Lines echo text from outside (URLs of opened links, child output); a
  // control sequence in them must not reach the terminal of whoever runs
  // the program, and a line break must not forge a line of its own.
  const std::string line = text::escape_controls(raw);
  std::lock_guard lk(sink_mutex());
  if (sink()) {
    sink()(line);
    return;
  }
  // One write per line so that lines from different threads never interleave.
  std::string buf = line;
  buf.push_back('\n');
  std::fwrite(buf.data(), 1, buf.size(), stderr);
  std::fflush(stderr);
}

void diag_line(std::string_view tag, std::string_view text) {
  std::string line;
  line.reserve(tag.size() + text.size() + 3);
  line.push_back('[');
  line.append(tag);
  line.append("] ");
  line.append(text);
  diag_raw(line);
}

DiagSink set_diag_sink(DiagSink s) {
  std::lock_guard lk(sink_mutex());
  DiagSink old = std::move(sink());
  sink() = std::move(s);
  return old;
}

}  // namespace base
