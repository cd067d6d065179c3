#pragma once
// A private home folder for targets whose reader finds its files through the
// workspace: made once per process (the fuzzer runs millions of inputs in
// one), with a signed-in workspace, and removed when the process ends.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "app/workspaces.h"

namespace tv::fuzz {

class TempHome {
 public:
  TempHome() {
    std::error_code ec;
    std::string templ = (std::filesystem::temp_directory_path(ec) / "tv-fuzz-home-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    dir_ = templ;
    ::setenv("HOME", dir_.c_str(), 1);
    create_default_workspace();
  }
  ~TempHome() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

}  // namespace tv::fuzz
