/*
 * Turns the feed's text into a Manifest, or into nullopt when its size, syntax or members are
 * wrong.
 */
#include "app/update/manifest.h"

#include "base/json.h"

namespace tv {

namespace {

void read_json(const base::json::Obj& o, Manifest& m) {
  o.req("version", m.version);
  o.req("download_url", m.download_url);
}

}  // namespace

std::optional<Manifest> parse_manifest(std::string_view text) {
  if (text.size() > kMaxFeedBytes) return std::nullopt;
  auto parsed = base::json::parse(text);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  Manifest m;
  // A member that cannot be read throws; caught here, it becomes nullopt like the other refusals.
  try {
    read_json(base::json::Obj(*parsed), m);
  } catch (const base::json::ReadError&) {
    return std::nullopt;
  }
  return m;
}

}  // namespace tv
