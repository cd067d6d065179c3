#pragma once
// The "Post text" section at the top of the Download & Share step: the
// caption saved with the clip, its generation from the transcript, Copy, and
// the workspace's generation prompt with its editor.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "reactive/cx.h"
#include "reactive/element.h"
#include "reactive/signal.h"
#include "ui/editor/editor_state.h"
#include "ui/editor/share/share_services.h"

namespace tv::share {

struct PostTextState {
  // What the user is typing; not reactive, so a keystroke renders nothing.
  std::shared_ptr<std::string> buffer;
  rx::Signal<std::uint64_t> revision;
  rx::Signal<bool> generating;
  rx::Signal<std::optional<std::string>> error;
  rx::Signal<bool> copied;
  rx::Signal<std::string> prompt;
  rx::Signal<bool> prompt_open;
  rx::Signal<std::uint64_t> prompt_openings;  // keys the prompt field, so each opening seeds it
};
PostTextState make_post_text_state(rx::Cx& cx, const EditorState& editor);

rx::El post_text_section(const PostTextState& s, const EditorState& editor, const rx::Handle& owner,
                         std::shared_ptr<const ShareServices> services);
// Present while the prompt editor is open.
rx::El prompt_modal(const PostTextState& s);

}  // namespace tv::share
