/*
 * Holds the tables that tie each shared enum value to its text name and its label, along with the
 * parsing, sorting and formatting that need no template. The variants overloads ignore the value
 * they are given and use only its type, which is how enum_name, enum_label and parse_enum in the
 * header reach the right table. Row order matters twice: it is the display order, and the first
 * row is the fallback for unknown input.
 */
#include "clips/view_enums.h"

#include <array>

#include <fmt/format.h>

#include "base/json.h"

namespace tv {
namespace {

// The size is written out, so a new variant needs both a row and a higher count. Too many rows
// fail to compile, but too few leave a zeroed row with an empty name and label.
constexpr std::array<EnumVariant<VideoSort>, 7> kVideoSorts = {{
    {VideoSort::DateDesc, "DateDesc", "Import date (Newest)"},
    {VideoSort::DateAsc, "DateAsc", "Import date (Oldest)"},
    {VideoSort::VideoDateDesc, "VideoDateDesc", "Video date (Newest)"},
    {VideoSort::VideoDateAsc, "VideoDateAsc", "Video date (Oldest)"},
    {VideoSort::NameAsc, "NameAsc", "Name (A\u2013Z)"},
    {VideoSort::NameDesc, "NameDesc", "Name (Z\u2013A)"},
    {VideoSort::Duration, "Duration", "Duration"},
}};

constexpr std::array<EnumVariant<ImageSort>, 4> kImageSorts = {{
    {ImageSort::DateDesc, "DateDesc", "Date (Newest)"},
    {ImageSort::DateAsc, "DateAsc", "Date (Oldest)"},
    {ImageSort::NameAsc, "NameAsc", "Name (A\u2013Z)"},
    {ImageSort::NameDesc, "NameDesc", "Name (Z\u2013A)"},
}};

constexpr std::array<EnumVariant<ClipSort>, 4> kClipSorts = {{
    {ClipSort::DateDesc, "DateDesc", "Last modified"},
    {ClipSort::DateAsc, "DateAsc", "Oldest"},
    {ClipSort::DurationDesc, "DurationDesc", "Longest"},
    {ClipSort::DurationAsc, "DurationAsc", "Shortest"},
}};

// Lists all three groupings, although each pane accepts just two of them through its own parse
// function below.
constexpr std::array<EnumVariant<LibraryGrouping>, 3> kGroupings = {{
    {LibraryGrouping::Flat, "Flat", "View: Flat"},
    {LibraryGrouping::ByCollection, "ByCollection", "View: By collection"},
    {LibraryGrouping::ByVideo, "ByVideo", "View: By video"},
}};

// Names and labels may differ, as with "Assets" and "Add elements". Parsing compares names, so a
// label can be reworded without affecting it.
constexpr std::array<EnumVariant<EditorStep>, 6> kEditorSteps = {{
    {EditorStep::Trim, "Trim", "Trim"},
    {EditorStep::Subtitles, "Subtitles", "Subtitles"},
    {EditorStep::Template, "Template", "Template"},
    {EditorStep::Assets, "Assets", "Add elements"},
    {EditorStep::Settings, "Settings", "Advanced settings"},
    {EditorStep::Share, "Share", "Download & Share"},
}};

constexpr std::array<EnumVariant<PreferencesTab>, 8> kPreferencesTabs = {{
    {PreferencesTab::Storage, "Storage", "Storage"},
    {PreferencesTab::Workspaces, "Workspaces", "Workspaces"},
    {PreferencesTab::Sync, "Sync", "Sync"},
    {PreferencesTab::Social, "Social", "Social"},
    {PreferencesTab::Update, "Update", "Update"},
    {PreferencesTab::Shortcuts, "Shortcuts", "Shortcuts"},
    {PreferencesTab::Invite, "Invite", "Invite"},
    {PreferencesTab::Account, "Account", "Account"},
}};

std::int64_t clip_duration(const Clip& c) {
  return c.end_ms - c.start_ms;
}

}  // namespace

// The span refers to a constant with static storage, so callers may keep it.
std::span<const EnumVariant<VideoSort>> variants(VideoSort) {
  return kVideoSorts;
}
std::span<const EnumVariant<ImageSort>> variants(ImageSort) {
  return kImageSorts;
}
std::span<const EnumVariant<ClipSort>> variants(ClipSort) {
  return kClipSorts;
}
std::span<const EnumVariant<LibraryGrouping>> variants(LibraryGrouping) {
  return kGroupings;
}
std::span<const EnumVariant<EditorStep>> variants(EditorStep) {
  return kEditorSteps;
}
std::span<const EnumVariant<PreferencesTab>> variants(PreferencesTab) {
  return kPreferencesTabs;
}

// parse_enum would accept "ByVideo" as well, which the library panes do not offer; here it becomes
// Flat.
LibraryGrouping parse_library_grouping_for_library(std::string_view text) {
  return text == "ByCollection" ? LibraryGrouping::ByCollection : LibraryGrouping::Flat;
}

LibraryGrouping parse_library_grouping_for_clips(std::string_view text) {
  return text == "ByVideo" ? LibraryGrouping::ByVideo : LibraryGrouping::Flat;
}

// The sort is stable, so clips with equal keys keep the order they came in.
void sort_clips(std::vector<Clip>& clips, ClipSort order) {
  auto sort_by = [&](auto less) { std::stable_sort(clips.begin(), clips.end(), less); };
  switch (order) {
    case ClipSort::DateDesc:
      return sort_by([](const Clip& a, const Clip& b) {
        // A modification time of 0 falls back to the creation time. A clip created at 100 with no
        // modification time has key 100 and follows one created at 50 and modified at 200.
        auto when = [](const Clip& c) {
          return c.modified_at_unix != 0 ? c.modified_at_unix : c.created_at_unix;
        };
        return when(a) > when(b);
      });
    case ClipSort::DateAsc:
      // Uses the creation time alone, so editing a clip does not move it in this order.
      return sort_by(
          [](const Clip& a, const Clip& b) { return a.created_at_unix < b.created_at_unix; });
    case ClipSort::DurationDesc:
      return sort_by(
          [](const Clip& a, const Clip& b) { return clip_duration(a) > clip_duration(b); });
    case ClipSort::DurationAsc:
      return sort_by(
          [](const Clip& a, const Clip& b) { return clip_duration(a) < clip_duration(b); });
  }
}

std::string stage_rect_text(const StageRect& r) {
  using base::json::format_f64;
  // Doubled braces are fmt's escape for a literal brace; the single pairs take the four numbers.
  return fmt::format("StageRect {{ x: {}, y: {}, w: {}, h: {} }}", format_f64(r.x), format_f64(r.y),
                     format_f64(r.w), format_f64(r.h));
}

}  // namespace tv
