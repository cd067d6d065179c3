#pragma once
// Files dropped or pasted into the page reach the program in pieces: each
// piece is a page message well under the message cap, and the event that
// carries the files names them by transfer id. Images up to kMaxImageBytes
// (counted as bytes, before base64) are kept; a transfer that grows past that
// is refused with a diagnostic and its bytes freed at once.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "reactive/event.h"

namespace tv::rx {

class FileTransfers {
 public:
  // Transfers held at once; the oldest goes when another starts (a page that
  // never sends the event for its pieces cannot pile them up).
  static constexpr std::size_t kMaxOpen = 8;

  // A "__file" message: {fid, data: base64 piece}.
  void piece(const base::json::Json& msg);
  // The files of an event's data ("files": [{name, type, size, fid?, refused?}]).
  std::vector<EventFile> take_files(const base::json::Json& files);
  std::size_t open() const { return open_.size(); }

 private:
  struct Transfer {
    std::string bytes;
    bool refused = false;
  };
  std::map<std::int64_t, Transfer> open_;
  std::deque<std::int64_t> order_;
};

// Reads the page's event data into `ev` (untrusted: wrong types read as unset).
void read_event_data(const base::json::Json& data, Event& ev, FileTransfers& files);

// Events that do not bubble in the DOM reach only their target.
bool event_bubbles(std::string_view type);

}  // namespace tv::rx
