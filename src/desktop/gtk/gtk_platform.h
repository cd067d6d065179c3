/*
 * Declares the desktop services as overrides that share one parent window; choose_files hands its
 * paths to a callback instead of returning them.
 */
#pragma once
// Desktop services on GTK and GIO.

#include <gtk/gtk.h>

#include "desktop/platform.h"

namespace tv::desktop {

class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(GtkWindow* parent) : parent_(parent) {}
  base::Status open_url(std::string_view url) override;
  base::Status reveal(const fs::path& path) override;
  void set_clipboard(std::string_view text) override;
  void choose_files(const FileDialogOptions& options,
                    std::function<void(std::vector<fs::path>)> done) override;

 private:
  // Raw and not owned: no reference is taken here.
  GtkWindow* parent_;
};

}  // namespace tv::desktop
