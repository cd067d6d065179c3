#pragma once
// Record files the window's thread changes on every edit (a clip's subtitles
// and parameters) are saved here, on a background thread, so that a disk slow
// to flush never holds the window. The saves of one file keep their order, and
// a save still waiting is replaced by a newer one of the same file (the newer
// holds the whole record). Whoever else reads or rewrites such a file waits
// for its queued saves first; whoever removes folders, or ends the program,
// waits for all of them.

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

namespace tv {

// Writes the file it was queued for and reports its own failure; it must not
// wait for queued writes itself.
using RecordWrite = std::function<void()>;

// Returns at once; `write` runs later, after every earlier write of `target`.
void queue_record_write(std::filesystem::path target, RecordWrite write);

// Blocks until no write of `target`, or of a file below it when it is a
// folder, is queued or running. Returns at once when called from a queued
// write (which would otherwise wait for itself).
void wait_for_record_writes(const std::filesystem::path& target);

// Blocks until every queued write is done, for at most `bound`; false when
// some were still unwritten.
bool drain_record_writes(std::chrono::milliseconds bound);

// For tests: while one exists, queued writes wait; `release` (or the end of
// its life) runs them on the calling thread, in order. Meanwhile nothing may
// wait for them.
class HeldRecordWrites {
 public:
  HeldRecordWrites();
  ~HeldRecordWrites();
  HeldRecordWrites(const HeldRecordWrites&) = delete;
  HeldRecordWrites& operator=(const HeldRecordWrites&) = delete;
  void release();
};

}  // namespace tv
