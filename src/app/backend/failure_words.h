#pragma once
// A failed backend call as a person reads it on an import row: the reason
// the backend (or the model server behind it) gave in words, not the status
// code and the transport's text the log keeps.

#include <string>

#include "base/error.h"

namespace tv {

// At most a line: the backend's own words after a non-2xx status (an error
// object's message, a plain text), a sentence for a status without words
// ("the server did not answer" for 502 to 504), "the backend could not be
// reached" for a call that got no reply, a storage refusal by its code, and
// otherwise the error's chain.
std::string failure_in_words(const base::Error& error);

}  // namespace tv
