#pragma once
// The FFmpeg libraries are opened when media is first handled, not linked to
// the program: with the codec, network and device libraries they pull in they
// were about eighty more shared libraries to map and relocate before main on
// every start, and showing the home needs none of them. The program calls
// small stand-ins of FFmpeg's functions (lazy_av_stubs.cpp) that jump to the
// real function once the first call has found it.

#include <string>
#include <vector>

#include "base/error.h"

namespace tv {

// Opens each library (a soname or a path) with the dynamic loader. Errors:
// "FFmpeg library {name} could not be loaded: {why}".
base::Result<std::vector<void*>> open_ffmpeg_libraries(const std::vector<std::string>& names);

// The process's FFmpeg libraries, opened at the first call; a failure is kept
// and returned again (it is the installation's). Where the program links
// FFmpeg directly, always ok.
base::Status load_ffmpeg();

}  // namespace tv
