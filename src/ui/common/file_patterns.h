#pragma once
// Patterns of the native file dialogs' filters, which match names case by
// case: "*.[mM][pP]4" lets "CLIP.MP4" show as well as "clip.mp4".

#include <initializer_list>
#include <string>
#include <string_view>

#include "desktop/platform.h"

namespace tv {

std::string any_case_pattern(std::string_view ext);

// An open-file dialog for one file, no title, with one filter named `name`
// for the extensions (lower case) in any letter case.
desktop::FileDialogOptions open_one_file_dialog(std::string_view name,
                                                std::initializer_list<const char*> extensions);

}  // namespace tv
