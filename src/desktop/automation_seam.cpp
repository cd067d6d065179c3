/*
 * Holds a process-wide switch and a mutex-guarded list of opened addresses; recording does not
 * check the switch, so callers test it first.
 */
#include "desktop/automation_seam.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tv::desktop {

namespace {

std::atomic<bool> g_enabled{false};
std::mutex g_mu;
std::vector<std::string> g_urls;

}  // namespace

void enable_automation_seam() {
  g_enabled = true;
}

bool automation_seam_enabled() {
  return g_enabled;
}

bool automation_has_no_browser() {
  const char* none = std::getenv(kAutomationNoBrowserEnv);
  return g_enabled && none && *none;
}

void record_opened_url(std::string_view url) {
  // Held through the file append too, so lines from two threads stay whole and follow the order of
  // the list.
  std::lock_guard lock(g_mu);
  g_urls.emplace_back(url);
  const char* log = std::getenv(kAutomationLogEnv);
  if (!log || !*log) return;
  if (std::FILE* f = std::fopen(log, "a")) {
    std::fwrite(url.data(), 1, url.size(), f);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

std::vector<std::string> recorded_opened_urls() {
  std::lock_guard lock(g_mu);
  return g_urls;
}

}  // namespace tv::desktop
