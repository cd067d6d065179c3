/*
 * Finds a picture's pixel size by matching the leading bytes against known signatures and handing
 * them to one small parser per format. The parsers work on a string_view prefix and give nullopt
 * when the fields they need lie beyond it, which read_image_size takes as a reason to read
 * further. image_aspect turns the outcome into a ratio for layout. The parsers trust
 * sniff_image_size to have matched the signature first, and some rely on the minimum length it
 * checked.
 */
#include "media/images/image_size.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "base/unique_fd.h"

namespace tv {

namespace {

// Enough for JPEG files whose EXIF and ICC segments come before the frame
// header, and for the HEIF meta box.
constexpr std::size_t kHeadBytes = 512 * 1024;
constexpr std::size_t kFirstBytes = 16 * 1024;

// Each byte goes through uint8_t because char may be signed, and 0xFF would otherwise widen to a
// huge value. None of these readers checks bounds; the caller must know that the last byte is
// inside s.
std::uint32_t be16(std::string_view s, std::size_t at) {
  return (std::uint32_t(std::uint8_t(s[at])) << 8) | std::uint8_t(s[at + 1]);
}
std::uint32_t le16(std::string_view s, std::size_t at) {
  return (std::uint32_t(std::uint8_t(s[at + 1])) << 8) | std::uint8_t(s[at]);
}
std::uint32_t be32(std::string_view s, std::size_t at) {
  return (be16(s, at) << 16) | be16(s, at + 2);
}
std::uint32_t le32(std::string_view s, std::size_t at) {
  return (le16(s, at + 2) << 16) | le16(s, at);
}
std::uint32_t le24(std::string_view s, std::size_t at) {
  return (std::uint32_t(std::uint8_t(s[at + 2])) << 16) | le16(s, at);
}

// substr clamps to the end, so an input shorter than the prefix just compares unequal.
bool starts(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// After the 8-byte signature come a 4-byte chunk length and the 4-byte chunk type, so the IHDR
// data starts at 16 with the width, then the height.
std::optional<ImageSize> png(std::string_view s) {
  if (s.size() < 24 || s.substr(12, 4) != "IHDR") return std::nullopt;
  return ImageSize{be32(s, 16), be32(s, 20)};
}

std::optional<ImageSize> gif(std::string_view s) {
  if (s.size() < 10) return std::nullopt;
  return ImageSize{le16(s, 6), le16(s, 8)};
}

// The DIB header's own size at offset 14 tells the variants apart: 12 means 16-bit sides, and
// larger headers are read as signed 32-bit sides.
std::optional<ImageSize> bmp(std::string_view s) {
  if (s.size() < 22) return std::nullopt;
  if (le32(s, 14) == 12) return ImageSize{le16(s, 18), le16(s, 20)};  // OS/2 core header
  if (s.size() < 26) return std::nullopt;
  const auto w = static_cast<std::int32_t>(le32(s, 18));
  const auto h = static_cast<std::int32_t>(le32(s, 22));  // negative: stored top-down
  // INT32_MIN has no positive counterpart, so negating it below would overflow.
  if (w < 0 || h == INT32_MIN) return std::nullopt;
  return ImageSize{std::uint32_t(w), std::uint32_t(h < 0 ? -h : h)};
}

// Walks the segments from just after the two-byte start marker until a frame header turns up.
// Running out of bytes gives nullopt, so a longer prefix may still succeed.
std::optional<ImageSize> jpeg(std::string_view s) {
  std::size_t at = 2;
  while (at + 4 <= s.size()) {
    if (std::uint8_t(s[at]) != 0xFF) return std::nullopt;
    const std::uint8_t marker = std::uint8_t(s[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {  // no length
      at += 2;
      continue;
    }
    const std::uint32_t len = be16(s, at + 2);
    if (len < 2) return std::nullopt;
    // C4, C8 and CC fall inside the frame header range but mark other segments, so their bytes
    // must not be read as a size.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                       marker != 0xCC;
    if (frame) {
      if (at + 9 > s.size()) return std::nullopt;
      // A frame header stores the height before the width, after the length and one precision
      // byte.
      return ImageSize{be16(s, at + 7), be16(s, at + 5)};
    }
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 ends
    // at 20, where the next marker is expected.
    at += 2 + len;
  }
  return std::nullopt;
}

// Needs at least 8 bytes, which sniff_image_size has checked. Offsets are kept in 64 bits so that
// a directory offset near the 32-bit limit cannot wrap past the bounds checks.
std::optional<ImageSize> tiff(std::string_view s) {
  const bool little = s[0] == 'I';
  auto u16 = [&](std::size_t at) { return little ? le16(s, at) : be16(s, at); };
  auto u32 = [&](std::size_t at) { return little ? le32(s, at) : be32(s, at); };
  const std::uint64_t ifd = u32(4);
  if (ifd + 2 > s.size()) return std::nullopt;
  const std::uint32_t count = u16(ifd);
  ImageSize size;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t e = ifd + 2 + std::uint64_t(i) * 12;
    if (e + 12 > s.size()) break;
    const std::uint32_t tag = u16(e), type = u16(e + 2);
    if (tag != 256 && tag != 257) continue;
    // Type 3 is a 16-bit value and type 4 a 32-bit one, both held at the start of the entry's
    // value field in either byte order. Another type leaves 0, which is rejected after the loop.
    const std::uint32_t value = type == 3 ? u16(e + 8) : type == 4 ? u32(e + 8) : 0;
    (tag == 256 ? size.width : size.height) = value;
  }
  if (size.width == 0 || size.height == 0) return std::nullopt;
  return size;
}

std::optional<ImageSize> webp(std::string_view s) {
  if (s.size() < 30) return std::nullopt;
  const std::string_view chunk = s.substr(12, 4);
  if (chunk == "VP8 ") {
    if (std::uint8_t(s[23]) != 0x9D || std::uint8_t(s[24]) != 0x01 || std::uint8_t(s[25]) != 0x2A)
      return std::nullopt;
    // Only the low 14 bits are the side; the two above them are a scaling hint.
    return ImageSize{le16(s, 26) & 0x3FFF, le16(s, 28) & 0x3FFF};
  }
  if (chunk == "VP8L") {
    if (std::uint8_t(s[20]) != 0x2F) return std::nullopt;
    const std::uint32_t bits = le32(s, 21);
    // The lossless form packs both sides, each less one, into 28 bits: a low field of 799 means a
    // width of 800.
    return ImageSize{1 + (bits & 0x3FFF), 1 + ((bits >> 14) & 0x3FFF)};
  }
  if (chunk == "VP8X") return ImageSize{1 + le24(s, 24), 1 + le24(s, 27)};
  return std::nullopt;
}

// The largest "ispe" (image spatial extent) property: a HEIF file also holds
// the sizes of its thumbnails, which are smaller than the picture itself.
std::optional<ImageSize> heif(std::string_view s) {
  std::optional<ImageSize> best;
  for (auto at = s.find("ispe"); at != std::string_view::npos; at = s.find("ispe", at + 4)) {
    if (at + 16 > s.size()) break;
    // The four bytes after the name are version and flags, so the width begins 8 bytes from the
    // match.
    const ImageSize size{be32(s, at + 8), be32(s, at + 12)};
    if (!best || std::uint64_t(size.width) * size.height >
                     std::uint64_t(best->width) * best->height)
      best = size;
  }
  return best;
}

}  // namespace

std::optional<ImageSize> sniff_image_size(std::string_view s) {
  if (starts(s, "\x89PNG\r\n\x1a\n")) return png(s);
  if (starts(s, "\xFF\xD8")) return jpeg(s);
  if (starts(s, "GIF87a") || starts(s, "GIF89a")) return gif(s);
  if (starts(s, "BM")) return bmp(s);
  // The length is given because these signatures contain a NUL, at which a plain literal would be
  // cut short.
  if (s.size() >= 8 && (starts(s, std::string_view("II*\0", 4)) || starts(s, std::string_view("MM\0*", 4))))
    return tiff(s);
  if (s.size() >= 12 && starts(s, "RIFF") && s.substr(8, 4) == "WEBP") return webp(s);
  if (s.size() >= 12 && s.substr(4, 4) == "ftyp") return heif(s);
  return std::nullopt;
}

std::optional<ImageSize> read_image_size(const std::filesystem::path& file) {
  // O_NONBLOCK: a FIFO named like a picture must not stall a listing.
  base::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return std::nullopt;
  // Most headers sit in the first few kilobytes; only a JPEG with large
  // metadata segments needs the longer read.
  std::string head;
  // The second round keeps the first 16 KiB and reads on from the current file position, then
  // sniffs the whole prefix again. A file that ends before the wanted length stops the loop, as a
  // further read could add nothing.
  for (std::size_t want : {kFirstBytes, kHeadBytes}) {
    const std::size_t had = head.size();
    head.resize(want);
    std::size_t got = had;
    while (got < head.size()) {
      const ssize_t n = ::read(fd.get(), head.data() + got, head.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    head.resize(got);
    if (auto size = sniff_image_size(head)) return size;
    if (got < want) break;
  }
  return std::nullopt;
}

float image_aspect(const std::filesystem::path& file) {
  const auto size = read_image_size(file);
  if (!size || size->width == 0 || size->height == 0) return 1.0f;
  return static_cast<float>(size->width) / static_cast<float>(size->height);
}

}  // namespace tv
