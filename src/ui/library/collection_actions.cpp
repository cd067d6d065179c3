/*
 * Each list edit copies the current collections with peek, changes the copy, publishes it through
 * the signal and then gives it to the saver. Choosing "__new__" touches no list: it only parks ids
 * in `pending` until create_collection_from_prompt uses them.
 */
#include "ui/library/collection_actions.h"

#include <utility>

#include "base/log.h"

namespace tv {

void change_collection_filter(const CollectionCells& c, const std::string& value) {
  if (value == "all")
    c.filter.set(std::nullopt);
  else if (value == "__new__")
    c.pending.set(std::vector<std::string>{});
  else
    c.filter.set(value);
}

void add_ids_to_collection(const CollectionCells& c, const std::string& value,
                           std::vector<std::string> ids) {
  if (value == "__new__") {
    base::diag("collections/new", "kind={} pending_members={}", c.kind_name, ids.size());
    c.pending.set(std::move(ids));
    return;
  }
  base::diag("collections/add", "kind={} collection={} members={}", c.kind_name, value, ids.size());
  std::vector<Collection> collections = c.collections.peek();
  for (Collection& col : collections)
    if (col.uuid == value) {
      for (std::string& id : ids) col.members.insert(std::move(id));
      break;
    }
  // Set takes the list before the saver does, because the submit moves it away and would leave
  // nothing reliable to publish.
  c.collections.set(collections);
  collections_saver(c.kind).submit(std::move(collections));
}

void create_collection_from_prompt(const CollectionCells& c, const std::string& name) {
  Collection created = new_collection(name);
  if (const auto& pending = c.pending.peek())
    created.members.insert(pending->begin(), pending->end());
  // Copied out before `created` is moved into the list, since the filter still needs it at the
  // end.
  const std::string uuid = created.uuid;
  std::vector<Collection> collections = c.collections.peek();
  collections.push_back(std::move(created));
  c.collections.set(collections);
  collections_saver(c.kind).submit(std::move(collections));
  c.filter.set(uuid);
  c.pending.set(std::nullopt);
}

}  // namespace tv
