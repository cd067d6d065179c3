/*
 * Tracks workspace folders under deletion in one process-wide table guarded by its own mutex. The
 * three note functions write through a single setter and the query reads the same table, so calls
 * from different threads are ordered by that lock.
 */
#include "app/removed_workspaces.h"

#include <map>
#include <mutex>

namespace tv {
namespace {

struct Removals {
  std::mutex mu;
  std::map<std::filesystem::path, RemovalState> by_folder;
};

// Never destroyed: sync's detached threads may still list while the process exits.
Removals& removals() {
  static Removals& r = *new Removals;
  return r;
}

void set_state(const std::filesystem::path& folder, RemovalState state) {
  Removals& r = removals();
  std::lock_guard lock(r.mu);
  // `none` is stored as absence, so the table holds only folders being removed or already removed.
  if (state == RemovalState::none)
    r.by_folder.erase(folder);
  else
    r.by_folder[folder] = state;
}

}  // namespace

void note_workspace_removing(const std::filesystem::path& folder) {
  set_state(folder, RemovalState::removing);
}

void note_workspace_removed(const std::filesystem::path& folder) {
  set_state(folder, RemovalState::removed);
}

void note_workspace_kept(const std::filesystem::path& folder) {
  set_state(folder, RemovalState::none);
}

RemovalState workspace_removal_state(const std::filesystem::path& folder) {
  Removals& r = removals();
  std::lock_guard lock(r.mu);
  // Paths compare by their elements, without touching the disk: a folder noted under one spelling
  // is not found under another, such as one through a symlink.
  auto it = r.by_folder.find(folder);
  return it == r.by_folder.end() ? RemovalState::none : it->second;
}

}  // namespace tv
