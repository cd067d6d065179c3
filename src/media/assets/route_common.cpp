/*
 * Turns request paths and Range headers into checked values, opens files and builds the replies
 * that the media routes send. A handler typically strips its route name, decodes the rest and
 * opens a file, then sends it whole or works out a range, builds status and headers from that and
 * attaches a body reader. Readers share ownership of their descriptor or buffer and keep their own
 * position, so they outlive the handler that made them. Undecodable paths, files that cannot be
 * opened and unusable ranges come back as empty optionals; handlers answer the first two with a
 * 404 and the last with the whole body.
 */
#include "media/assets/route_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "base/encoding.h"
#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;

std::optional<std::uint64_t> parse_route_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // The digits are checked here so that parse_uint's own view of signs and spaces does not matter:
  // "+5" is 5, while "", "+", "++5" and "-5" are refused.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  auto value = base::parse_uint(text);
  if (!value) return std::nullopt;  // past 2^64 - 1
  return static_cast<std::uint64_t>(*value);
}

std::optional<RouteRange> parse_route_range(std::string_view header) {
  constexpr std::string_view kPrefix = "bytes=";
  if (header.size() < kPrefix.size() || header.substr(0, kPrefix.size()) != kPrefix)
    return std::nullopt;
  const std::string_view spec = header.substr(kPrefix.size());
  // Splits at the first dash: "bytes=5-9" gives 5 and 9, "bytes=5-" leaves the end unset.
  // "bytes=-500" fails on its empty start, and a list such as "0-1,5-6" fails because its end is
  // not all digits.
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto start = parse_route_number(spec.substr(0, dash));
  if (!start) return std::nullopt;
  RouteRange range{*start, std::nullopt};
  const std::string_view end = spec.substr(dash + 1);
  if (!end.empty()) {
    auto last = parse_route_number(end);
    if (!last) return std::nullopt;
    range.end = *last;
  }
  return range;
}

std::optional<std::string_view> readable_range_header(const MediaRequest& request) {
  if (!request.range) return std::nullopt;
  for (unsigned char c : *request.range)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  // The view points into the request's own string, so the request must outlive it.
  return std::string_view(*request.range);
}

ClampedRange clamp_range(const RouteRange& range, std::uint64_t size) {
  // A size of 0 would wrap round to 2^64 - 1, so callers answer empty bodies before they get here.
  // For 100 bytes, "bytes=90-500" becomes 90 to 99 and "bytes=500-" becomes 99 to 99.
  const std::uint64_t end_of_body = size - 1;
  return {std::min(range.start, end_of_body),
          range.end ? std::min(*range.end, end_of_body) : end_of_body};
}

std::string route_rest(std::string_view path, std::string_view route) {
  if (path.empty()) path = "/";
  // The closing slash keeps "videos" from matching "/videos-fmp4/". The prefix is stripped as
  // often as it recurs: "/covers//covers/a" ends as "a".
  const std::string prefix = "/" + std::string(route) + "/";
  while (path.substr(0, prefix.size()) == prefix) path.remove_prefix(prefix.size());
  return std::string(path);
}

std::optional<std::string> decode_route_path(std::string_view encoded) {
  // Decoding comes before the checks, so that they see the bytes that escapes such as "%00" or
  // "%FF" produce.
  std::string decoded = base::percent_decode(encoded);
  if (!base::text::is_valid_utf8(decoded) || decoded.find('\0') != std::string::npos)
    return std::nullopt;
  return decoded;
}

std::string lower_extension(const fs::path& file) {
  const std::string name = file.filename().string();
  const auto dot = name.rfind('.');
  // "A.JPG" gives "jpg"; "song", ".mp3" and "song." all give an empty string.
  if (dot == std::string::npos || dot == 0 || name == "..") return {};
  std::string ext = name.substr(dot + 1);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Closes the descriptor when its last owner goes. Copies of an OpenFile and the bodies made from
// it share a single Fd.
struct OpenFile::Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::optional<OpenFile> OpenFile::open(const fs::path& path, std::string* error) {
  // O_NONBLOCK: opening a fifo must not wait for a writer; it is refused
  // below as not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return std::nullopt;
  }
  OpenFile file;
  // The descriptor gets its owner before anything else can fail, so each return below closes it.
  file.fd_ = std::make_shared<Fd>();
  file.fd_->fd = fd;
  struct stat st {};
  // Asks about the opened descriptor, not the path, so the file checked is the one that will be
  // read even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    if (error) *error = std::strerror(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    if (error) *error = "not a regular file";
    return std::nullopt;
  }
  file.size_ = static_cast<std::uint64_t>(st.st_size);
  return file;
}

MediaBodyReader OpenFile::body(std::uint64_t offset, std::uint64_t count,
                               std::function<void(const std::string&)> on_error) const {
  auto fd = fd_;
  // Position and remainder sit behind shared pointers because a std::function can be copied: a
  // copy carries on where the other stopped instead of starting over.
  auto at = std::make_shared<std::uint64_t>(offset);
  auto left = std::make_shared<std::uint64_t>(count);
  return [fd, at, left, on_error](char* buf, std::size_t cap) -> std::size_t {
    while (*left > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(*left, cap));
      // pread takes the offset explicitly, so several bodies on the same descriptor do not move
      // each other. `cap` must be at least 1, since a read of 0 bytes is taken for the end of the
      // file.
      const ssize_t n = ::pread(fd->fd, buf, want, static_cast<off_t>(*at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The file ended early or the read failed, so the body falls short of its announced
        // length. Zeroing the remainder makes later calls return 0 without reporting again.
        if (on_error) on_error(n == 0 ? "unexpected end of file" : std::strerror(errno));
        *left = 0;
        return 0;
      }
      *at += static_cast<std::uint64_t>(n);
      *left -= static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    }
    return 0;
  };
}

MediaBodyReader buffer_body(std::shared_ptr<const std::string> bytes, std::uint64_t offset,
                            std::uint64_t count) {
  auto at = std::make_shared<std::uint64_t>(offset);
  // Offset plus count must lie within the buffer; nothing here checks it, and callers get both
  // from a clamped range or the full size. For offset 90 and count 10 the end is 100: a 64-byte
  // `cap` yields 10 bytes, then 0.
  const std::uint64_t end = offset + count;
  return [bytes, at, end](char* buf, std::size_t cap) -> std::size_t {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(end - *at, cap));
    std::memcpy(buf, bytes->data() + *at, n);
    *at += n;
    return n;
  };
}

std::string image_content_type(const std::string& ext) {
  if (ext == "webp") return "image/webp";
  if (ext == "heic" || ext == "heif") return "image/heic";
  if (ext == "tif" || ext == "tiff") return "image/tiff";
  if (ext == "png") return "image/png";
  if (ext == "gif") return "image/gif";
  if (ext == "bmp") return "image/bmp";
  return "image/jpeg";
}

std::optional<ClampedRange> usable_range(const MediaRequest& request, std::uint64_t size) {
  auto header = readable_range_header(request);
  if (!header) return std::nullopt;
  auto range = parse_route_range(*header);
  if (!range) return std::nullopt;
  // The order is tested after clamping. In 100 bytes, "bytes=9-3" gets the whole file, while
  // "bytes=500-200" becomes 99 to 99 and is a valid range of one byte.
  const ClampedRange clamped = clamp_range(*range, size);
  // An end before the start would need a Content-Range no client accepts;
  // such a request gets the whole file.
  if (clamped.last < clamped.first) return std::nullopt;
  return clamped;
}

MediaResponse ranged_response(std::string content_type, std::uint64_t size,
                              const std::optional<ClampedRange>& range) {
  MediaResponse r;
  // Both ends are inclusive, hence the 1: 90 to 99 is 10 bytes. Callers pass the resulting
  // r.length to the body reader, which keeps Content-Length and body in step.
  const std::uint64_t count = range ? range->last - range->first + 1 : size;
  r.status = range ? 206 : 200;
  r.headers = {{"Content-Type", std::move(content_type)},
               {"Accept-Ranges", "bytes"},
               {"Content-Length", std::to_string(count)}};
  if (range)
    r.headers.emplace_back("Content-Range",
                           fmt::format("bytes {}-{}/{}", range->first, range->last, size));
  r.length = count;
  return r;
}

MediaResponse not_found() {
  // The defaults of MediaResponse are already the 404: no headers, length 0 and no body.
  return MediaResponse{};
}

MediaResponse whole_file(const OpenFile& file, std::string content_type,
                         std::initializer_list<std::pair<const char*, const char*>> extra) {
  MediaResponse r;
  r.status = 200;
  r.headers = {{"Content-Type", std::move(content_type)},
               {"Content-Length", std::to_string(file.size())}};
  for (const auto& [k, v] : extra) r.headers.emplace_back(k, v);
  r.length = file.size();
  // The reader keeps its own share of the descriptor, so the caller's OpenFile may go out of scope
  // as soon as this returns.
  r.body = file.body(0, file.size());
  return r;
}

}  // namespace tv
