/*
 * Answers which keys are selected from three parts: loose keys, one run of list positions, and the
 * keys taken out of that run. Changes to a single key first ask whether the run holds it, so no
 * key is counted in two parts and the size is plain arithmetic. insert_run widens the run or
 * replaces it, then drops loose keys it now covers. Every change also forgets the answer kept by
 * any_of_kept.
 */
#include "ui/library/item_selection.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace tv {

namespace {

// At most this many loose keys are looked for in a new run one by one; more
// make the run's lookup (a pass over the whole list) the cheaper way.
constexpr std::size_t kScannedKeys = 8;

bool occurs_between(const ShownKeys& list, std::string_view key, std::size_t first, std::size_t last) {
  for (std::size_t i = first; i <= last; ++i)
    if (list.key(i) == key) return true;
  return false;
}

// The same through the list's lookup, where each key stands once.
bool stands_between(const ShownKeys& list, std::string_view key, std::size_t first, std::size_t last) {
  // The lookup knows only a key's first place. In a, b, a the range 1 to 2 holds a, yet its
  // position is 0, so repeating lists are scanned.
  if (list.may_repeat()) return occurs_between(list, key, first, last);
  const auto at = list.position(key);
  return at && *at >= first && *at <= last;
}

}  // namespace

bool ShownKeys::may_repeat() const {
  // The map has one entry per different key: a, b, a gives 2 entries for 3 items.
  return positions().size() != size();
}

const std::unordered_map<std::string_view, std::size_t>& ShownKeys::positions() const {
  if (!positions_) {
    auto made = std::make_unique<std::unordered_map<std::string_view, std::size_t>>();
    made->reserve(size());
    // try_emplace keeps the earlier entry, so the first place wins. The map's views point into the
    // list's own strings, which must therefore stay unchanged.
    for (std::size_t i = 0; i < size(); ++i) made->try_emplace(key(i), i);
    positions_ = std::move(made);
  }
  return *positions_;
}

std::optional<std::size_t> ShownKeys::position(std::string_view key) const {
  const auto& all = positions();
  const auto it = all.find(key);
  if (it == all.end()) return std::nullopt;
  return it->second;
}

bool ItemSelection::Run::holds(std::string_view key) const {
  return stands_between(*list, key, first, last);
}

std::size_t ItemSelection::Run::count() const {
  if (!list->may_repeat()) return last - first + 1;
  if (!distinct) {
    std::unordered_set<std::string_view> seen;
    seen.reserve(last - first + 1);
    for (std::size_t i = first; i <= last; ++i) seen.insert(list->key(i));
    distinct = seen.size();
  }
  return *distinct;
}

std::size_t ItemSelection::size() const {
  // With 2 loose keys and a run of 10 from which 3 were taken out, this gives 9.
  return keys_.size() + (run_ ? run_->count() - taken_out_.size() : 0);
}

bool ItemSelection::contains(const std::string& key) const {
  if (keys_.contains(key)) return true;
  return run_ && !taken_out_.contains(key) && run_->holds(key);
}

bool ItemSelection::contains_at(const void* list, std::size_t at, const std::string& key) const {
  // A position means something only in the run's own list, and decides alone only where keys are
  // unique; otherwise the key is looked up.
  if (!run_ || run_->list->id() != list || run_->list->may_repeat()) return contains(key);
  if (at >= run_->first && at <= run_->last) return !taken_out_.contains(key);
  return keys_.contains(key);
}

void ItemSelection::insert(const std::string& key) {
  kept_test_ = nullptr;
  // A key the run holds needs only its exception lifted; adding it to the loose keys would count
  // it twice.
  if (run_ && run_->holds(key)) taken_out_.erase(key);
  else keys_.insert(key);
}

bool ItemSelection::erase(const std::string& key) {
  kept_test_ = nullptr;
  if (keys_.erase(key)) return true;
  // The insertion fails for a key already taken out, which rightly reports it as not selected.
  return run_ && run_->holds(key) && taken_out_.insert(key).second;
}

void ItemSelection::insert_run(std::shared_ptr<const ShownKeys> list, std::size_t first, std::size_t last) {
  if (!list || first > last || last >= list->size()) return;
  kept_test_ = nullptr;
  // True for ranges that overlap or touch: a run 2 to 5 joins 6 to 9 into 2 to 9, but not 7 to 9.
  // Adding 1 rather than subtracting avoids wrapping below zero.
  const bool joins = run_ && run_->list->id() == list->id() && first <= run_->last + 1 && run_->first <= last + 1;
  if (joins) {
    // Keys taken out of the old run come back where the new one covers them.
    for (auto it = taken_out_.begin(); it != taken_out_.end();)
      it = stands_between(*list, *it, first, last) ? taken_out_.erase(it) : std::next(it);
    // A new Run, because copies of the selection may share the old one, and its kept distinct
    // count would no longer fit.
    auto merged = std::make_shared<Run>();
    merged->list = run_->list;
    merged->first = std::min(first, run_->first);
    merged->last = std::max(last, run_->last);
    run_ = std::move(merged);
  } else {
    if (run_) spell_out_run();
    auto run = std::make_shared<Run>();
    run->list = std::move(list);
    run->first = first;
    run->last = last;
    run_ = std::move(run);
  }
  fold_keys_into_run();
}

bool ItemSelection::run_keys_until(const std::function<bool(const std::string&)>& visit) const {
  if (!run_) return false;
  for (std::size_t i = run_->first; i <= run_->last; ++i) {
    // A repeated key is visited at each of its places, which callers filling a set absorb.
    const std::string& key = run_->list->key(i);
    if (!taken_out_.contains(key) && visit(key)) return true;
  }
  return false;
}

void ItemSelection::spell_out_run() {
  run_keys_until([&](const std::string& key) {
    keys_.insert(key);
    return false;
  });
  // Dropped only after the walk, which reads both the run and its exceptions.
  run_.reset();
  taken_out_.clear();
}

void ItemSelection::fold_keys_into_run() {
  const bool scan = keys_.size() <= kScannedKeys;
  for (auto it = keys_.begin(); it != keys_.end();) {
    const bool held = scan ? occurs_between(*run_->list, *it, run_->first, run_->last) : run_->holds(*it);
    it = held ? keys_.erase(it) : std::next(it);
  }
}

std::set<std::string> ItemSelection::keys() const {
  std::set<std::string> out = keys_;
  run_keys_until([&](const std::string& key) {
    out.insert(key);
    return false;
  });
  return out;
}

bool ItemSelection::any_of(const std::function<bool(const std::string&)>& test) const {
  return std::any_of(keys_.begin(), keys_.end(), test) || run_keys_until(test);
}

bool ItemSelection::any_of_kept(bool (*test)(const std::string&)) const {
  // Tests are compared by address, hence the plain function pointer.
  if (kept_test_ != test) {
    kept_answer_ = any_of(test);
    kept_test_ = test;
  }
  return kept_answer_;
}

void toggle_selected(const std::string& key, const rx::Signal<std::optional<std::string>>& anchor,
                     const rx::Signal<ItemSelection>& selection) {
  selection.update([&](ItemSelection& s) {
    // erase reports whether the key was selected, so one call both decides and deselects.
    if (!s.erase(key)) s.insert(key);
  });
  anchor.set(key);
}

}  // namespace tv
