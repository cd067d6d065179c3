#include "media/assets/pasted_pictures.h"

#include <map>
#include <mutex>
#include <utility>

#include "base/encoding.h"
#include "media/assets/route_common.h"

namespace tv {

namespace {

struct Served {
  std::shared_ptr<const std::string> bytes;
  std::string content_type;
};

// Read by the route's thread, written by the holders' owners.
struct Registry {
  std::mutex mu;
  std::map<std::string, Served, std::less<>> by_id;
};

// Never destroyed: the media route's thread and a composer torn down late
// may still reach it while the process exits.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

std::shared_ptr<const PastedPicture> PastedPicture::hold(std::shared_ptr<const std::string> bytes,
                                                         std::string extension) {
  std::string id = base::uuid_v4();
  {
    Registry& r = registry();
    std::lock_guard lock(r.mu);
    r.by_id[id] = Served{bytes, image_content_type(extension)};
  }
  return std::shared_ptr<const PastedPicture>(new PastedPicture(std::move(id), std::move(bytes)));
}

PastedPicture::PastedPicture(std::string id, std::shared_ptr<const std::string> bytes)
    : id_(std::move(id)), address_("/pasted/" + id_), bytes_(std::move(bytes)) {}

PastedPicture::~PastedPicture() {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  r.by_id.erase(id_);
}

MediaResponse serve_pasted_picture(const MediaRequest& request) {
  const std::string id = route_rest(request.path, "pasted");
  if (!base::is_uuid(id)) return not_found();
  Served served;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mu);
    auto it = r.by_id.find(id);
    if (it == r.by_id.end()) return not_found();
    served = it->second;
  }
  const std::uint64_t size = served.bytes->size();
  if (size == 0) return not_found();
  const auto range = usable_range(request, size);
  MediaResponse r = ranged_response(std::move(served.content_type), size, range);
  // The bytes stay readable for this reply even if the paste goes meanwhile.
  r.body = buffer_body(std::move(served.bytes), range ? range->first : 0, r.length);
  return r;
}

}  // namespace tv
