#pragma once
// The selection of the Clips and Images panes: the keys chosen one by one,
// and at most one run of a shown list (what a Shift range from the first card
// to the last makes) kept as the list and two positions, with the keys the
// user took out of it since. Selecting ten thousand cards then costs what the
// cards in view cost, not a copy of ten thousand keys.
//
// The run holds the list as it stood: a filter or an order changed later
// neither adds the newly shown items nor drops the hidden ones, as a set of
// keys would not.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "reactive/signal.h"

namespace tv {

// A shown list's keys in display order. The list behind it never changes
// once made, so the object can stand for it; which object a render shows is
// told by `id()`, the list's own address (kept alive by this object).
class ShownKeys {
 public:
  virtual ~ShownKeys() = default;
  virtual std::size_t size() const = 0;
  virtual const std::string& key(std::size_t i) const = 0;
  virtual const void* id() const = 0;
  // Whether a key may stand at more than one place (two clips of one uuid
  // under two videos). Lists that cannot say otherwise answer after a look.
  virtual bool may_repeat() const;

  // Where `key` first stands. The lookup is made on the first ask and kept.
  std::optional<std::size_t> position(std::string_view key) const;

 private:
  const std::unordered_map<std::string_view, std::size_t>& positions() const;
  mutable std::unique_ptr<std::unordered_map<std::string_view, std::size_t>> positions_;
};

class ItemSelection {
 public:
  ItemSelection() = default;
  ItemSelection(std::initializer_list<std::string> keys) : keys_(keys) {}
  ItemSelection(std::set<std::string> keys) : keys_(std::move(keys)) {}  // NOLINT: a set of keys is a selection

  bool empty() const { return size() == 0; }
  // Different keys selected.
  std::size_t size() const;
  bool contains(const std::string& key) const;
  // Whether item `at` of the list `list` (a `ShownKeys::id()`), whose key is
  // `key`, is selected: without a lookup when the run was taken over that
  // same list.
  bool contains_at(const void* list, std::size_t at, const std::string& key) const;

  void insert(const std::string& key);
  // Whether the key was selected.
  bool erase(const std::string& key);
  // Items `first` to `last` (both included, `first` <= `last`) of `list`.
  void insert_run(std::shared_ptr<const ShownKeys> list, std::size_t first, std::size_t last);

  // Every selected key, sorted.
  std::set<std::string> keys() const;
  // Whether any selected key passes `test`, in no particular order.
  bool any_of(const std::function<bool(const std::string&)>& test) const;
  // The same, kept until the selection changes: every card of a pane asks
  // it of one selection, and a run of ten thousand keys is walked once.
  bool any_of_kept(bool (*test)(const std::string&)) const;

  bool operator==(const ItemSelection& o) const { return keys() == o.keys(); }
  bool operator==(const std::set<std::string>& o) const { return keys() == o; }

 private:
  struct Run {
    std::shared_ptr<const ShownKeys> list;
    std::size_t first = 0, last = 0;
    // Different keys in the run, counted on the first ask where keys may repeat.
    mutable std::optional<std::size_t> distinct;
    bool holds(std::string_view key) const;
    std::size_t count() const;
  };
  // Calls `visit` with each key of the run not taken out, until it answers
  // true; whether one did.
  bool run_keys_until(const std::function<bool(const std::string&)>& visit) const;
  // Makes the run plain keys again (a second run over another list).
  void spell_out_run();
  // Keys of `keys_` that the run holds leave `keys_`: each key is counted
  // once, and the run's exceptions stay the only way to take one out.
  void fold_keys_into_run();

  std::set<std::string> keys_;  // never one the run holds
  std::shared_ptr<const Run> run_;
  std::set<std::string> taken_out_;  // only keys the run holds
  // any_of_kept's last test and answer; every change forgets it.
  mutable bool (*kept_test_)(const std::string&) = nullptr;
  mutable bool kept_answer_ = false;
};

// A plain click on a card with a selection, and any plain checkbox click:
// toggles the card's key and anchors a later Shift range there.
void toggle_selected(const std::string& key, const rx::Signal<std::optional<std::string>>& anchor,
                     const rx::Signal<ItemSelection>& selection);

}  // namespace tv
