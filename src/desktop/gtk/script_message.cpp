/*
 * Turns a script message argument into text, first settling which WebKit type the pointer has,
 * since a cast to the wrong one would misread it.
 */
#include "desktop/gtk/script_message.h"

#include <webkit2/webkit2.h>

namespace tv::desktop {

namespace {
// Asked of the signal once: which of the two argument types it carries.
bool message_arg_is_jsc_value() {
  static const bool is_value = [] {
    guint id = g_signal_lookup("script-message-received", WEBKIT_TYPE_USER_CONTENT_MANAGER);
    GSignalQuery q;
    g_signal_query(id, &q);
    // The static-scope flag is packed into the type value and would spoil a plain comparison.
    return q.n_params > 0 && (q.param_types[0] & ~G_SIGNAL_TYPE_STATIC_SCOPE) == JSC_TYPE_VALUE;
  }();
  return is_value;
}
}  // namespace

std::optional<std::string> script_message_text(gpointer arg) {
  JSCValue* value = message_arg_is_jsc_value()
                        ? static_cast<JSCValue*>(arg)
                        : webkit_javascript_result_get_js_value(static_cast<WebKitJavascriptResult*>(arg));
  // Numbers, objects and null give nullopt, whereas an empty string is a valid result.
  if (!value || !jsc_value_is_string(value)) return std::nullopt;
  char* text = jsc_value_to_string(value);
  std::string s = text ? text : "";
  g_free(text);
  return s;
}

}  // namespace tv::desktop
