// Children with keys: matched by key (the unkeyed among them by their order
// among the unkeyed), moved with the fewest operations.
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "reactive/runtime.h"

namespace tv::rx {
namespace {

// Indices (into `seq`) of one longest strictly increasing subsequence,
// ignoring entries of -1.
std::vector<int> longest_increasing(const std::vector<int>& seq) {
  std::vector<int> tails;  // indices into seq
  std::vector<int> prev(seq.size(), -1);
  for (int i = 0; i < static_cast<int>(seq.size()); ++i) {
    if (seq[i] < 0) continue;
    auto it = std::lower_bound(tails.begin(), tails.end(), seq[i],
                               [&](int idx, int v) { return seq[idx] < v; });
    if (it != tails.begin()) prev[i] = *(it - 1);
    if (it == tails.end())
      tails.push_back(i);
    else
      *it = i;
  }
  std::vector<int> out(tails.size());
  int k = tails.empty() ? -1 : tails.back();
  for (int j = static_cast<int>(tails.size()) - 1; j >= 0; --j) {
    out[j] = k;
    k = prev[k];
  }
  return out;
}

// Who a child is among its siblings: its key, or its place among the unkeyed.
struct Identity {
  const std::string* key = nullptr;
  std::size_t ordinal = 0;
  bool operator==(const Identity& o) const {
    if (key || o.key) return key && o.key && *key == *o.key;
    return ordinal == o.ordinal;
  }
};

template <class Get>
std::vector<Identity> identities(std::size_t n, Get key_of) {
  std::vector<Identity> out(n);
  std::size_t unkeyed = 0;
  for (std::size_t i = 0; i < n; ++i) {
    out[i].key = key_of(i);
    if (!out[i].key) out[i].ordinal = unkeyed++;
  }
  return out;
}

}  // namespace

void Runtime::patch_children_keyed(MNode* parent, const std::vector<El>& next, int depth,
                                   int dom_parent, int end_before) {
  auto& old = parent->children;
  const std::size_t old_n = old.size(), new_n = next.size();
  const std::vector<Identity> old_id = identities(old_n, [&](std::size_t i) {
    return old[i]->key ? &*old[i]->key : nullptr;
  });
  const std::vector<Identity> new_id = identities(new_n, [&](std::size_t i) {
    const ElData* d = next[i].data();
    return d && d->key ? &*d->key : nullptr;
  });

  // Common prefix and suffix need no moves.
  std::size_t start = 0;
  while (start < old_n && start < new_n && old_id[start] == new_id[start]) {
    patch(old[start], next[start], depth);
    ++start;
  }
  std::size_t old_end = old_n, new_end = new_n;
  while (old_end > start && new_end > start && old_id[old_end - 1] == new_id[new_end - 1]) {
    patch(old[old_end - 1], next[new_end - 1], depth);
    --old_end;
    --new_end;
  }

  std::vector<std::unique_ptr<MNode>> result(new_n);
  for (std::size_t i = 0; i < start; ++i) result[i] = std::move(old[i]);
  for (std::size_t i = 0; i < new_n - new_end; ++i)
    result[new_end + i] = std::move(old[old_end + i]);

  // Middle: reuse by identity, create the rest, remove what is gone. The
  // order in the page is settled before the reused nodes are patched, so that
  // a patch replacing something inside them sees a consistent tree.
  std::unordered_map<std::string_view, std::size_t> old_keyed;
  std::unordered_map<std::size_t, std::size_t> old_unkeyed;
  for (std::size_t i = start; i < old_end; ++i) {
    if (old_id[i].key)
      old_keyed.emplace(*old_id[i].key, i);
    else
      old_unkeyed.emplace(old_id[i].ordinal, i);
  }
  const std::size_t middle_old = old_keyed.size() + old_unkeyed.size();
  std::size_t reused = 0;
  std::vector<int> source(new_end - start, -1);
  for (std::size_t j = start; j < new_end; ++j) {
    std::size_t found = old_n;
    if (new_id[j].key) {
      auto it = old_keyed.find(*new_id[j].key);
      if (it != old_keyed.end() && can_patch(*old[it->second], next[j])) {
        found = it->second;
        old_keyed.erase(it);
      }
    } else {
      auto it = old_unkeyed.find(new_id[j].ordinal);
      if (it != old_unkeyed.end() && can_patch(*old[it->second], next[j])) {
        found = it->second;
        old_unkeyed.erase(it);
      }
    }
    if (found == old_n) continue;
    source[j - start] = static_cast<int>(found);
    result[j] = std::move(old[found]);
    ++reused;
  }
  const bool none_kept = start == 0 && old_end == old_n && reused == 0 && middle_old == old_n;
  if (none_kept && parent->kind == ElKind::Element) {
    // Every child goes: one operation empties the element (a replaced list).
    patch_.clear(parent->id);
    for (std::size_t i = 0; i < old_n; ++i) destroy(std::move(old[i]), false);
  } else {
    for (std::size_t i = start; i < old_end; ++i)
      if (old[i]) destroy(std::move(old[i]), true);
  }

  // Nodes on the longest increasing run of old positions stay; the others move.
  std::vector<int> lis = longest_increasing(source);
  std::vector<bool> stays(source.size(), false);
  for (int i : lis) stays[i] = true;

  int before = end_before;
  for (std::size_t j = new_end; j < new_n; ++j) {
    int id = first_dom(result[j].get());
    if (id) {
      before = id;
      break;
    }
  }
  for (std::size_t j = new_end; j-- > start;) {
    std::size_t m = j - start;
    if (!result[j]) {
      result[j] = create(next[j], parent, depth);
      insert_new(result[j].get(), dom_parent, before);
    } else if (!stays[m]) {
      insert_dom(result[j].get(), dom_parent, before);
    }
    int id = first_dom(result[j].get());
    if (id) before = id;
  }
  for (auto& r : result) r->parent = parent;
  old = std::move(result);
  for (std::size_t j = start; j < new_end; ++j)
    if (source[j - start] >= 0) patch(old[j], next[j], depth);
}

}  // namespace tv::rx
