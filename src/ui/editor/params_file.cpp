/*
 * Guards one record file by comparing its text with known_, the text last read, written or taken.
 * Saves run later from the write queue and compare again just before writing; a mismatch sets
 * conflict_, which also holds back later saves until look or take clears it. look reports a
 * mismatch without settling it, and take settles it by making the given text the known one.
 */
#include "ui/editor/params_file.h"

#include <memory>

#include "app/record_file.h"
#include "app/record_writes.h"
#include "base/fs.h"
#include "base/log.h"

namespace tv {

std::optional<std::string> ParamsFile::read_text() const {
  auto bytes = base::read_file(path_);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

bool ParamsFile::holds_known(const std::optional<std::string>& text) const {
  // A file gone holds nobody's change: the editor's record brings it back,
  // as every save did before.
  return !text || text == known_;
}

ClipParameters ParamsFile::open() {
  // Wait first, lock after: a queued save locks mu_ itself, so waiting with it held could never
  // end.
  wait_for_record_writes(path_);
  std::lock_guard lock(mu_);
  known_ = read_text();
  conflict_ = false;
  if (!known_) return default_clip_params();
  auto parsed = parse_clip_params(*known_);
  if (!parsed) {
    base::diag("clip-params", "parse err {}: {}", path_.string(), parsed.error().chain());
    return default_clip_params();
  }
  return std::move(parsed).value();
}

void ParamsFile::queue_save(ClipParameters params, std::string tag, std::string what) {
  // Counted when the edit is queued, not when it is written, so a look in progress can tell that
  // an edit came in meanwhile.
  saves_queued_.fetch_add(1);
  // A save may run after the editor closed: it keeps the hold alive.
  queue_record_write(path_, [self = shared_from_this(), this, params = std::move(params),
                             tag = std::move(tag), what = std::move(what)] {
    std::lock_guard lock(mu_);
    if (conflict_ || !holds_known(read_text())) {
      conflict_ = true;
      return;
    }
    const std::string text = serialize_clip_params(params);
    auto saved = save_record_file(path_, text,
                                  [](std::string_view stored) { return parse_clip_params(stored).ok(); });
    if (!saved) {
      base::diag(tag, "{} err: {}", what, saved.error().chain());
      return;
    }
    known_ = text;
  });
}

ParamsFile::Look ParamsFile::look() {
  wait_for_record_writes(path_);
  std::lock_guard lock(mu_);
  Look seen;
  auto text = read_text();
  if (!holds_known(text)) {
    seen.changed = std::move(text);
    seen.conflict = conflict_;
  } else if (conflict_) {
    conflict_ = false;
    seen.save_again = true;
  }
  return seen;
}

void ParamsFile::take(const std::optional<std::string>& text) {
  std::lock_guard lock(mu_);
  known_ = text;
  conflict_ = false;
}

}  // namespace tv
