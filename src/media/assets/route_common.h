#pragma once
// What the media routes share: the part of the path after the route's name,
// its decoding, the routes' own Range rule, and files opened safely and
// streamed as bodies.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "media/assets/media_request.h"

namespace tv {

// A Range header as the video routes read it: "bytes=" (exactly), a start
// (digits after one optional "+", within 64 bits), "-", and an optional end
// of the same form. Suffix ranges ("bytes=-500"), lists and anything else
// give nothing, which means "send the whole file".
struct RouteRange {
  std::uint64_t start = 0;
  std::optional<std::uint64_t> end;  // inclusive
  bool operator==(const RouteRange&) const = default;
};
std::optional<RouteRange> parse_route_range(std::string_view header);

// The header's value when every byte is a tab or printable ASCII.
std::optional<std::string_view> readable_range_header(const MediaRequest& request);

// The range clamped into a body of `size` (>= 1) bytes: a start past the end
// is pulled back to the last byte, an end past it to the last byte.
struct ClampedRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};
ClampedRange clamp_range(const RouteRange& range, std::uint64_t size);

// The path after every leading "/{route}/"; the whole path when it does not
// begin so ("" counts as "/").
std::string route_rest(std::string_view path, std::string_view route);

// "%XX" decoded ("+" stays); nothing when the result is not UTF-8 or holds a
// NUL byte (which would cut the path short).
std::optional<std::string> decode_route_path(std::string_view encoded);

// The text after the file name's last dot (not a leading one), lower-cased.
std::string lower_extension(const std::filesystem::path& file);

// An unsigned decimal as in a Range header (optional "+", digits, 64 bits).
std::optional<std::uint64_t> parse_route_number(std::string_view text);

// A regular file (links followed) opened for reading; fifos and devices are
// never opened in a way that could block.
class OpenFile {
 public:
  static std::optional<OpenFile> open(const std::filesystem::path& path, std::string* error = nullptr);
  std::uint64_t size() const { return size_; }
  // A body of `count` bytes from `offset`; the file stays open until the
  // body has been read or dropped. `on_error` is told of a failed read.
  MediaBodyReader body(std::uint64_t offset, std::uint64_t count,
                       std::function<void(const std::string&)> on_error = {}) const;

 private:
  struct Fd;
  std::shared_ptr<Fd> fd_;
  std::uint64_t size_ = 0;
};

// A body over a shared buffer (the remux cache).
MediaBodyReader buffer_body(std::shared_ptr<const std::string> bytes, std::uint64_t offset,
                            std::uint64_t count);

// The range to answer with 206, when the request has a usable one; nothing
// means the whole body with 200.
std::optional<ClampedRange> usable_range(const MediaRequest& request, std::uint64_t size);

// The status and headers of a body of `size` bytes, or of its `range`:
// Content-Type, Accept-Ranges, Content-Length and, for a range,
// Content-Range. The caller sets the body.
MediaResponse ranged_response(std::string content_type, std::uint64_t size,
                              const std::optional<ClampedRange>& range);

// A picture's content type by its lower-cased extension; JPEG for any other.
std::string image_content_type(const std::string& ext);

MediaResponse not_found();

// 200 with a whole file, the given type, Content-Length, then the extra
// headers in order.
MediaResponse whole_file(const OpenFile& file, std::string content_type,
                         std::initializer_list<std::pair<const char*, const char*>> extra);

}  // namespace tv
