#pragma once
// Small value types several screens share: list sort orders, pane grouping,
// editor steps, preferences tabs and the video stage rectangle. A variant's
// text form is its name; a dropdown value that matches no name exactly picks
// the first variant.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.h"
#include "clips/clip_record.h"

namespace tv {

enum class VideoSort {
  DateDesc,
  DateAsc,
  VideoDateDesc,
  VideoDateAsc,
  NameAsc,
  NameDesc,
  Duration
};
enum class ImageSort { DateDesc, DateAsc, NameAsc, NameDesc };
enum class ClipSort { DateDesc, DateAsc, DurationDesc, DurationAsc };
enum class LibraryGrouping { Flat, ByCollection, ByVideo };
enum class EditorStep { Trim, Subtitles, Template, Assets, Settings, Share };
enum class PreferencesTab { Storage, Workspaces, Sync, Social, Update, Shortcuts, Invite, Account };

template <class E>
struct EnumVariant {
  E value;
  std::string_view name;
  std::string_view label;  // what a dropdown or rail shows
};

// Every variant in display order.
std::span<const EnumVariant<VideoSort>> variants(VideoSort);
std::span<const EnumVariant<ImageSort>> variants(ImageSort);
std::span<const EnumVariant<ClipSort>> variants(ClipSort);
std::span<const EnumVariant<LibraryGrouping>> variants(LibraryGrouping);
std::span<const EnumVariant<EditorStep>> variants(EditorStep);
std::span<const EnumVariant<PreferencesTab>> variants(PreferencesTab);  // label = name

template <class E>
std::string_view enum_name(E value) {
  for (const auto& v : variants(E{}))
    if (v.value == value) return v.name;
  return variants(E{}).front().name;
}

template <class E>
std::string_view enum_label(E value) {
  for (const auto& v : variants(E{}))
    if (v.value == value) return v.label;
  return variants(E{}).front().label;
}

// Exact, case-sensitive match of a name; anything else gives the first variant.
template <class E>
E parse_enum(std::string_view text) {
  for (const auto& v : variants(E{}))
    if (v.name == text) return v.value;
  return variants(E{}).front().value;
}

// The Videos and Images panes offer Flat and ByCollection, the clip list Flat
// and ByVideo; any other value is Flat.
LibraryGrouping parse_library_grouping_for_library(std::string_view text);
LibraryGrouping parse_library_grouping_for_clips(std::string_view text);

// What the Videos pane orders by; unknown values are 0.
struct VideoSortKey {
  std::uint64_t imported_at_unix = 0;
  std::int64_t file_mtime_secs = 0;  // 0 for a cloud-only video
  std::string title;
  double duration_secs = 0.0;
};

struct ImageSortKey {
  std::int64_t date = 0;
  std::string name;
};

// Stable sorts: equal keys keep the listing's order.
template <class T, class KeyOf>
void sort_videos(std::vector<T>& items, VideoSort order, KeyOf key_of) {
  auto by = [&](auto key, bool descending) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
      return descending ? key(key_of(b)) < key(key_of(a)) : key(key_of(a)) < key(key_of(b));
    });
  };
  auto imported = [](const VideoSortKey& k) { return k.imported_at_unix; };
  auto mtime = [](const VideoSortKey& k) { return k.file_mtime_secs; };
  auto duration = [](const VideoSortKey& k) { return k.duration_secs; };
  auto by_title = [&](bool descending) {
    base::text::stable_sort_by_lower(items, [&](const T& item) { return key_of(item).title; }, descending);
  };
  switch (order) {
    case VideoSort::DateDesc:
      return by(imported, true);
    case VideoSort::DateAsc:
      return by(imported, false);
    case VideoSort::VideoDateDesc:
      return by(mtime, true);
    case VideoSort::VideoDateAsc:
      return by(mtime, false);
    case VideoSort::NameAsc:
      return by_title(false);
    case VideoSort::NameDesc:
      return by_title(true);
    case VideoSort::Duration:
      return by(duration, true);
  }
}

template <class T, class KeyOf>
void sort_images(std::vector<T>& items, ImageSort order, KeyOf key_of) {
  std::stable_sort(items.begin(), items.end(), [&](const T& x, const T& y) {
    const ImageSortKey a = key_of(x);
    const ImageSortKey b = key_of(y);
    switch (order) {
      case ImageSort::DateDesc:
        return a.date != b.date ? a.date > b.date : a.name < b.name;
      case ImageSort::DateAsc:
        return a.date != b.date ? a.date < b.date : a.name < b.name;
      case ImageSort::NameAsc:
        return base::text::to_lower(a.name) < base::text::to_lower(b.name);
      case ImageSort::NameDesc:
        return base::text::to_lower(b.name) < base::text::to_lower(a.name);
    }
    return false;
  });
}

void sort_clips(std::vector<Clip>& clips, ClipSort order);

// The stage element's box in page CSS pixels.
struct StageRect {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const StageRect&) const = default;
};

// "StageRect { x: 1.0, y: 2.5, w: 10.0, h: 20.0 }"
std::string stage_rect_text(const StageRect& r);

}  // namespace tv
