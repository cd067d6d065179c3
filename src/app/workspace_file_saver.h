#pragma once
// A `LatestSaver` for one file of the current workspace. The file is resolved
// when a value is submitted (the user's click), not when it is written: the
// write runs later on another thread, and a workspace switch in between must
// not carry the value into the other workspace's file.

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "app/latest_saver.h"
#include "base/error.h"
#include "base/log.h"

namespace tv {

template <class T>
class WorkspaceFileSaver {
 public:
  using Resolve = std::function<base::Result<std::filesystem::path>()>;
  using Write = std::function<base::Status(const std::filesystem::path&, const T&)>;

  // Failures, at resolution or at write, are logged as "[{tag}] save err: ...".
  WorkspaceFileSaver(std::string tag, Resolve resolve, Write write)
      : tag_(std::move(tag)),
        resolve_(std::move(resolve)),
        saver_([tag = tag_, write = std::move(write)](const std::filesystem::path& target,
                                                      const T& value) {
          if (auto st = write(target, value); !st)
            base::diag(tag, "save err: {}", st.error().chain());
        }) {}

  // Call on the user's action: the current workspace's file is fixed now.
  void submit(T value) {
    auto target = resolve_();
    if (!target) {
      base::diag(tag_, "save err: {}", target.error().chain());
      return;
    }
    saver_.submit(std::move(*target), std::move(value));
  }

  void flush() { saver_.flush(); }

 private:
  std::string tag_;
  Resolve resolve_;
  LatestSaver<T> saver_;
};

}  // namespace tv
