#pragma once
// The automation seam: when the program runs under --automation (driven by
// WebKitWebDriver in the end-to-end tests), what it would hand to the desktop
// is recorded instead of carried out, so a test can read it. Off otherwise.

#include <string>
#include <string_view>
#include <vector>

namespace tv::desktop {

// Names the file each opened URL is appended to, one per line.
inline constexpr const char* kAutomationLogEnv = "TESSARVOLDE_AUTOMATION_LOG";

// Set (to anything) under automation, no address opens: the program meets
// the machine without a browser, as a scenario needs to see what it shows then.
inline constexpr const char* kAutomationNoBrowserEnv = "TESSARVOLDE_AUTOMATION_NO_BROWSER";

void enable_automation_seam();
bool automation_seam_enabled();
// Under automation, whether TESSARVOLDE_AUTOMATION_NO_BROWSER is set.
bool automation_has_no_browser();

// Keeps a URL the program asked the desktop to open (and appends it to the
// file named by TESSARVOLDE_AUTOMATION_LOG when that is set).
void record_opened_url(std::string_view url);
std::vector<std::string> recorded_opened_urls();

}  // namespace tv::desktop
