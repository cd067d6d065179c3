/*
 * Binds each entry of the step's table of outside calls to its real function and shares that one
 * table among all callers.
 */
#include "ui/editor/share/share_services.h"

namespace tv::share {

std::shared_ptr<const ShareServices> real_share_services() {
  // Built on the first call and then reused. StepShareProps compares this pointer, so a new table
  // per call would make otherwise equal props differ.
  static const auto services = [] {
    auto s = std::make_shared<ShareServices>();
    s->read_exports = [](const std::string& v, const std::string& c) { return read_exports_file(v, c); };
    s->start_render = [](render::RenderRequest r, render::StatusListener l, std::uint64_t* id) {
      return render::start_format_render(std::move(r), std::move(l), id);
    };
    s->running_status = render::running_render_status;
    s->attach = render::attach_render_listener;
    s->detach = render::detach_render_listener;
    s->cancel = render::cancel_format_render;
    s->download = render::download_cloud_export;
    s->chat = real_post_chat();
    s->zernio_accounts = load_zernio_accounts;
    s->publish_zernio = publish_clip_to_zernio;
    return std::shared_ptr<const ShareServices>(std::move(s));
  }();
  return services;
}

}  // namespace tv::share
