/*
 * Holds the HTML that the overlay view is created with. One mutex guards the stored page for both
 * the setter and the getter, and until a page is stored the getter falls back to a built-in one.
 */
#include "native_player/reconcile/overlay_page.h"

#include <mutex>
#include <optional>

namespace tv::player {

namespace {

std::mutex page_mu;
std::optional<std::string> STARTUP_OVERLAY_PAGE;

}  // namespace

void set_startup_overlay_page(std::string html) {
  std::lock_guard lk(page_mu);
  STARTUP_OVERLAY_PAGE = std::move(html);
}

std::string startup_overlay_page() {
  std::lock_guard lk(page_mu);
  // The copy is made while the lock is held, so a later set cannot change text the caller already
  // has.
  return STARTUP_OVERLAY_PAGE ? *STARTUP_OVERLAY_PAGE : placeholder_overlay_page();
}

const std::string& placeholder_overlay_page() {
  static const std::string page = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>
html, body { margin: 0; padding: 0; width: 100%; height: 100%; overflow: hidden;
  background: transparent !important; pointer-events: none;
  font-family: -apple-system, BlinkMacSystemFont, "SF Pro", sans-serif; }
#sub { position: absolute; left: 0; right: 0; bottom: 6%; padding: 0 4%; text-align: center;
  color: #fff; font-size: 28px; font-weight: 600; text-shadow: 0 0 6px #000, 0 2px 4px #000; }
</style></head><body><div id="sub"></div>
<script>window.setSubtitle = function (html) { document.getElementById('sub').innerHTML = html; };</script>
</body></html>
)";
  return page;
}

}  // namespace tv::player
