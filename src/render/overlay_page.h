#pragma once
// The overlay page: one HTML document that draws everything laid over a
// clip's video from an OverlayData record. The same page runs in the export's
// renderer processes, the editor preview and the player's overlay window.

#include <string>
#include <string_view>

namespace tv::render {

// The page's stylesheet and runtime script, carried by the program.
std::string_view overlay_stylesheet();
std::string_view overlay_runtime_script();

// The document with the start-up script in its script element after the
// runtime. The start-up script must already be safe inside a script element
// (see `startup_script`).
std::string overlay_document(std::string_view startup_script);

// "window.overlaySetData(<json>);\nwindow.setCurrentMs(0);" with every "<" of
// the JSON written as "\u003c", so that no text of the record ("</script>")
// can end the script element early. JSON only has "<" inside strings, where
// the escape reads back as the same character.
std::string startup_script(std::string_view overlay_json);

}  // namespace tv::render
