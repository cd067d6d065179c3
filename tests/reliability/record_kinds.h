#pragma once
// The records the crash tests rewrite, each through the application's own
// writer, and read back strictly (no defaults): the child that gets killed
// and the test that checks what it left share this table.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tv::reliability {

enum class Kind { Info, Params, Exports, Subtitles, Session, Collections, Favorites };

inline constexpr std::array<Kind, 7> kKinds = {Kind::Info,      Kind::Params,  Kind::Exports,
                                               Kind::Subtitles, Kind::Session, Kind::Collections,
                                               Kind::Favorites};

inline constexpr const char* kVideo = "0b6a1c1e-8f8e-4b8a-9c3d-2f1e5d7a9b01";
inline constexpr const char* kClip = "5e0d9a7c-3b2a-4c1d-8e9f-a1b2c3d4e5f6";

std::string_view kind_name(Kind kind);
std::optional<Kind> kind_named(std::string_view name);

// The record's file in the current workspace of $HOME.
std::filesystem::path record_path(Kind kind);

// Stores `value` through the record's writer: a whole new record for most
// kinds, one more row for the exports.
base::Status write_record(Kind kind, std::int64_t value);

// What the stored record holds ("7"; the exports' rows as "1,2,7"), nothing
// when the file is missing. An error when it exists but does not read.
base::Result<std::optional<std::string>> stored_value(Kind kind);
// The same from the file's bytes.
base::Result<std::string> value_of(Kind kind, std::string_view bytes);

}  // namespace tv::reliability
