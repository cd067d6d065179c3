#pragma once
// The text of a script message a page posted to a WebKit message handler.
// Pages post strings (JSON text); anything else is dropped.

#include <optional>
#include <string>

#include <glib.h>

namespace tv::desktop {

// `arg` as the "script-message-received" signal hands it: a
// WebKitJavascriptResult under the GTK 3 API, a JSCValue under newer ones.
std::optional<std::string> script_message_text(gpointer arg);

}  // namespace tv::desktop
