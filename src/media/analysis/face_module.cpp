/*
 * Opens the face cascade library at run time and binds its three C functions into a table of
 * pointers. Building the candidate list, opening a module and keeping the process-wide result are
 * separate steps, the first two working only from their arguments. The first candidate that exists
 * decides the outcome: if it cannot be opened or lacks a symbol, the search ends with that error.
 */
#include "media/analysis/face_module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <system_error>
#include <type_traits>

#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;

std::vector<fs::path> face_module_candidates(const std::optional<std::string>& env_path,
                                             const std::optional<fs::path>& exe_dir,
                                             const fs::path& build_dir) {
  // A path from the environment is the only candidate, so a wrong one gives an error instead of
  // falling back to another module. An empty value counts as unset.
  if (env_path && !env_path->empty()) return {fs::path(*env_path)};
  std::vector<fs::path> out;
  if (exe_dir) {
    out.push_back(*exe_dir / kFaceModuleName);
    // With exe_dir /usr/bin this is /usr/lib/tessarvolde plus the module's name.
    out.push_back(exe_dir->parent_path() / "lib" / "tessarvolde" / kFaceModuleName);
  }
  if (!build_dir.empty()) out.push_back(build_dir / kFaceModuleName);
  return out;
}

base::Result<FaceModule> open_face_module(const std::vector<fs::path>& candidates) {
  std::string looked;
  for (const fs::path& path : candidates) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
      looked += looked.empty() ? "" : ", ";
      looked += base::text::lossy_utf8(path.string());
      continue;
    }
    const std::string shown = base::text::lossy_utf8(path.string());
    // RTLD_NOW makes unresolved functions fail here, with a message, rather than at a first call;
    // RTLD_LOCAL keeps the module's symbols out of the lookups of libraries loaded later.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      return base::make_error("face detector module {} could not be opened: {}", shown,
                              why ? why : "unknown error");
    }
    FaceModule module;
    const auto bind = [handle](auto& fn, const char* symbol) {
      // The target type comes from the field being bound, so one lambda serves all three
      // signatures.
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle, symbol));
      return fn != nullptr;
    };
    // Binds in order and stops at the first symbol not found, which the error then names; null
    // means all three are bound.
    const char* missing = !bind(module.load, kFaceCascadeLoadSymbol)   ? kFaceCascadeLoadSymbol
                          : !bind(module.best, kFaceCascadeBestSymbol) ? kFaceCascadeBestSymbol
                          : !bind(module.free, kFaceCascadeFreeSymbol) ? kFaceCascadeFreeSymbol
                                                                       : nullptr;
    if (missing) {
      ::dlclose(handle);
      return base::make_error("face detector module {} lacks {}", shown, missing);
    }
    // The handle stays open on success, because the bound pointers are valid only while the module
    // is loaded.
    return module;
  }
  return base::make_error("face detector module not found (looked in {})", looked);
}

namespace {

std::optional<fs::path> executable_folder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

}  // namespace

// Never destroyed: an import's analysis runs on a thread of its own and may
// still detect faces while the process exits.
const base::Result<FaceModule>& face_module() {
  // The static's initialiser runs once even when threads race to it. A failure is kept too, so
  // later calls return the same error without looking again.
  static const auto* module = new base::Result<FaceModule>([] {
    std::optional<std::string> env;
    if (const char* v = std::getenv(kFaceModuleEnv)) env = v;
    return open_face_module(
        face_module_candidates(env, executable_folder(), TV_FACE_MODULE_BUILD_DIR));
  }());
  return *module;
}

}  // namespace tv
