/*
 * Gathers base64 pieces into one buffer per transfer id and hands the bytes to the event that
 * later names that id. piece() fills the buffers; read_event_data() fills an Event and, through
 * take_files(), moves the buffers out and closes their transfers, so pieces must arrive before
 * their event. open_ holds the buffers and order_ the same ids by first arrival, and the two must
 * change together.
 */
#include "reactive/page_files.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/log.h"

namespace tv::rx {

using base::json::Json;

void FileTransfers::piece(const Json& msg) {
  auto fid = msg.find("fid");
  auto data = msg.find("data");
  if (fid == msg.end() || !fid->is_number_integer() || data == msg.end() || !data->is_string()) {
    base::diag("page", "file piece without an integer fid and text data dropped");
    return;
  }
  std::int64_t id = fid->get<std::int64_t>();
  auto it = open_.find(id);
  if (it == open_.end()) {
    // Only a new id can evict, and it does so before the insert, so open_ never exceeds kMaxOpen.
    if (open_.size() >= kMaxOpen) {
      base::diag("page", "file transfer {} dropped: too many open at once", order_.front());
      open_.erase(order_.front());
      order_.pop_front();
    }
    it = open_.emplace(id, Transfer{}).first;
    order_.push_back(id);
  }
  Transfer& t = it->second;
  // A refused transfer keeps its entry, so later pieces are ignored instead of starting a new
  // buffer and take_files() can still report the refusal.
  if (t.refused) return;
  const std::string& text = data->get_ref<const std::string&>();
  // Decoded size first: a piece that would pass the limit is not decoded.
  std::uint64_t piece_bytes = text.size() / 4 * 3;
  // The estimate ignores padding: "QQ==" counts as 3 bytes but decodes to 1. The slack of 3 keeps
  // an image of exactly the limit from being refused here; the check after decoding is exact.
  if (t.bytes.size() + piece_bytes > kMaxImageBytes + 3) {
    base::diag("page", "file transfer {} refused: larger than {} bytes", id, kMaxImageBytes);
    t.refused = true;
    // Swapping with a temporary gives the memory back, where clear() would usually keep the
    // capacity.
    std::string().swap(t.bytes);
    return;
  }
  auto decoded = base::base64_decode(text);
  if (!decoded) {
    base::diag("page", "file transfer {} refused: a piece is not base64", id);
    t.refused = true;
    std::string().swap(t.bytes);
    return;
  }
  t.bytes += *decoded;
  if (t.bytes.size() > kMaxImageBytes) {
    base::diag("page", "file transfer {} refused: larger than {} bytes", id, kMaxImageBytes);
    t.refused = true;
    std::string().swap(t.bytes);
  }
}

namespace {

std::string str(const Json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::vector<EventFile> FileTransfers::take_files(const Json& files) {
  std::vector<EventFile> out;
  if (!files.is_array()) return out;
  for (const Json& f : files) {
    if (!f.is_object()) continue;
    EventFile ef;
    ef.name = str(f, "name");
    ef.type = str(f, "type");
    auto size = f.find("size");
    if (size != f.end() && size->is_number_unsigned()) ef.size = size->get<std::uint64_t>();
    auto refused = f.find("refused");
    if (refused != f.end() && refused->is_boolean() && refused->get<bool>()) {
      ef.refused = true;
      base::diag("page", "image {} of {} bytes refused: images above {} bytes are not read",
                 base::json::quote(ef.name), ef.size, kMaxImageBytes);
    }
    auto fid = f.find("fid");
    if (fid != f.end() && fid->is_number_integer()) {
      auto it = open_.find(fid->get<std::int64_t>());
      if (it != open_.end()) {
        if (it->second.refused)
          ef.refused = true;
        else
          ef.bytes = std::move(it->second.bytes);
        // The id is read from the map entry, so order_ is cleaned before that entry is erased. A
        // second file naming the same fid finds no transfer.
        order_.erase(std::remove(order_.begin(), order_.end(), it->first), order_.end());
        open_.erase(it);
      } else if (!ef.refused && ef.size == 0) {
        ef.bytes = std::string();  // an empty file sends no pieces
      }
    }
    out.push_back(std::move(ef));
  }
  return out;
}

namespace {

// Leaves `out` untouched when the key is missing or not a string, so the event's own default
// survives; the bool and number readers give false and 0 instead.
bool read_string(const Json& data, const char* key, std::string& out) {
  auto it = data.find(key);
  if (it == data.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool read_bool(const Json& data, const char* key) {
  auto it = data.find(key);
  return it != data.end() && it->is_boolean() && it->get<bool>();
}

double read_number(const Json& data, const char* key) {
  auto it = data.find(key);
  return it != data.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace

void read_event_data(const Json& data, Event& ev, FileTransfers& files) {
  read_string(data, "value", ev.value);
  ev.checked = read_bool(data, "checked");
  read_string(data, "key", ev.key);
  ev.shift = read_bool(data, "shift");
  ev.ctrl = read_bool(data, "ctrl");
  ev.meta = read_bool(data, "meta");
  ev.alt = read_bool(data, "alt");
  ev.x = read_number(data, "x");
  ev.y = read_number(data, "y");
  ev.button = static_cast<int>(read_number(data, "button"));
  ev.buttons = static_cast<int>(read_number(data, "buttons"));
  ev.delta_x = read_number(data, "dx");
  ev.delta_y = read_number(data, "dy");
  ev.delta_z = read_number(data, "dz");
  ev.delta_mode = static_cast<int>(read_number(data, "dmode"));
  read_string(data, "text", ev.text);
  auto f = data.find("files");
  // This consumes the transfers: reading the same data again would find their bytes gone.
  if (f != data.end()) ev.files = files.take_files(*f);
}

// Matches exact names, so a type not listed counts as bubbling: "focus" stays at its target,
// "focusin" goes up.
bool event_bubbles(std::string_view type) {
  static constexpr std::string_view kNonBubbling[] = {
      "mouseenter", "mouseleave", "pointerenter", "pointerleave", "focus",
      "blur",       "load",       "error",        "scroll",       "abort"};
  return std::find(std::begin(kNonBubbling), std::end(kNonBubbling), type) ==
         std::end(kNonBubbling);
}

}  // namespace tv::rx
