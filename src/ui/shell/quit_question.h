#pragma once
// Closing the window (or Quit) while a render runs asks first: quitting stops
// the render, and the next start shows its format row as interrupted. The
// question holds the close guard of the main window while it is mounted.

#include <functional>

#include "reactive/cx.h"
#include "reactive/element.h"

namespace tv {

struct QuitQuestionProps {
  // Whether closing now would stop a render; the render registry's unless a
  // test gives its own.
  std::function<bool()> render_running;
  // Stops the renders (keeping their marks) and ends the program.
  std::function<void()> quit;
  bool operator==(const QuitQuestionProps&) const { return true; }
};
QuitQuestionProps real_quit_question();

rx::El QuitQuestion(rx::Cx& cx, const QuitQuestionProps& props);

}  // namespace tv
