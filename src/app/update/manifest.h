#pragma once
// The update feed: `{"version": "...", "download_url": "..."}`.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

struct Manifest {
  std::string version;
  std::string download_url;

  bool operator==(const Manifest&) const = default;
};

// A feed is a few hundred bytes; anything past this is not one.
inline constexpr std::size_t kMaxFeedBytes = 64 * 1024;

// The manifest, or nothing when the text is not a valid feed: not a JSON
// object, a member given twice or missing, a value that is not a string,
// text after the object, or larger than kMaxFeedBytes. Other members are
// ignored; white space around the object is allowed.
std::optional<Manifest> parse_manifest(std::string_view text);

}  // namespace tv
