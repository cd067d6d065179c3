#pragma once
// The state of one format's render as the share step shows it.

#include <cstdint>
#include <optional>
#include <string>

namespace tv::render {

struct FormatRenderStatus {
  enum class State { Idle, Cutting, Overlay, Merging, Done, CloudOnly, Downloading, Failed, Interrupted };

  State state = State::Idle;
  std::uint64_t done = 0;   // Overlay
  std::uint64_t total = 0;  // Overlay
  std::string text{};       // the export path (Done, CloudOnly) or the message (Failed)

  static FormatRenderStatus idle() { return {}; }
  static FormatRenderStatus cutting() { return {State::Cutting, 0, 0, {}}; }
  static FormatRenderStatus overlay(std::uint64_t done, std::uint64_t total) {
    return {State::Overlay, done, total, {}};
  }
  static FormatRenderStatus merging() { return {State::Merging, 0, 0, {}}; }
  static FormatRenderStatus finished(std::string path) {
    return {State::Done, 0, 0, std::move(path)};
  }
  static FormatRenderStatus cloud_only(std::string path) {
    return {State::CloudOnly, 0, 0, std::move(path)};
  }
  static FormatRenderStatus downloading() { return {State::Downloading, 0, 0, {}}; }
  static FormatRenderStatus failed(std::string message) {
    return {State::Failed, 0, 0, std::move(message)};
  }

  // A render that was running when the program last ended.
  static FormatRenderStatus interrupted() { return {State::Interrupted, 0, 0, {}}; }

  // A render of the format is under way.
  bool rendering() const {
    return state == State::Cutting || state == State::Overlay || state == State::Merging;
  }

  bool operator==(const FormatRenderStatus&) const = default;
};

// The text of the format's row; nothing for Idle and Done.
std::optional<std::string> status_label(const FormatRenderStatus& s);

// The progress bar's width in percent; nothing when the row shows no bar.
std::optional<double> status_bar_percent(const FormatRenderStatus& s);

}  // namespace tv::render
