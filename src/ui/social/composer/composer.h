#pragma once
// The post composer: who posts, the text, a quoted post, when, a live
// preview, and the button that posts or schedules. The new-post and
// edit-post modals host it; its props decide the mode. The state is seeded
// once from the props (an edited post, else a draft, else `initial_text`).

#include "reactive/cx.h"
#include "reactive/element.h"
#include "ui/social/composer/composer_state.h"

namespace tv {

rx::El PostComposer(rx::Cx& cx, const PostComposerProps& props);

}  // namespace tv
