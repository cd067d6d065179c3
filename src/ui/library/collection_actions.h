#pragma once
// What the collection controls of the Videos and Images panes do, over one
// kind's cells: the filter dropdown (which also opens the "New collection"
// prompt), adding the selection's ids to a collection, and creating one from
// the prompt. Lists change in memory first and are saved by the kind's one
// writer, which always ends on the latest list.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/collections.h"
#include "reactive/signal.h"

namespace tv {

struct CollectionCells {
  CollectionKind kind;
  std::string_view kind_name;  // "Videos", "Images": the log lines' kind
  rx::Signal<std::vector<Collection>> collections;
  rx::Signal<std::optional<std::string>> filter;
  // The prompt is open while present: the members the new collection gets.
  rx::Signal<std::optional<std::vector<std::string>>> pending;
};

// "all": no filter; "__new__": the prompt opens with no members; else the filter.
void change_collection_filter(const CollectionCells& cells, const std::string& value);
// "__new__": the prompt opens with `ids`; else `ids` join the first collection
// with that uuid (none matching: nothing joins) and the list is saved again.
void add_ids_to_collection(const CollectionCells& cells, const std::string& value,
                           std::vector<std::string> ids);
// A new collection named `name` with the prompt's members, appended and
// saved; the filter moves to it and the prompt closes.
void create_collection_from_prompt(const CollectionCells& cells, const std::string& name);

}  // namespace tv
