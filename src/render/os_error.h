#pragma once
// System errors in the form the render's messages use: the system's text
// followed by " (os error N)", so a log line names the exact errno.

#include <string>

#include "base/error.h"

namespace tv::render {

// "No such file or directory (os error 2)".
std::string os_error_text(int err);

// An error `message` caused by the system error `err`.
base::Error os_error(std::string message, int err);

// An error `message` caused by `cause`, a failure of the foundation's child
// runner: its system error in the render's words when it has one, else its
// own chain.
base::Error os_error(std::string message, const base::Error& cause);

}  // namespace tv::render
