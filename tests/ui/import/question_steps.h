#pragma once
// Steps shared by the question-dialog tests: what a user does to the page.

#include "reactive/headless/headless_host.h"

namespace tv::test {

// Opens the dialog's dropdown and picks the option with this label.
inline void choose_option(rx::headless::HeadlessHost& host, const char* label) {
  host.click(host.get(".dd-trigger"));
  host.click(host.get_text(label));
}

}  // namespace tv::test
