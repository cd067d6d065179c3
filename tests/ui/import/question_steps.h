#pragma once
// Steps shared by the question-dialog tests: what a user does to the page.

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv::test {

// Opens the dialog's dropdown and picks the option with this label.
inline void choose_option(rx::headless::HeadlessHost& host, const char* label) {
  host.click(host.get(".dd-trigger"));
  host.click(host.get_text(label));
}

// A question dialog mounted over its own cell, empty at first.
template <class Cell, class Props>
struct MountedQuestion {
  Cell cell;
  rx::headless::HeadlessHost host;
  MountedQuestion(rx::El (*dialog)(rx::Cx&, const Props&), const char* name) {
    host.mount(rx::component(dialog, Props{cell}, name));
  }
};

}  // namespace tv::test
