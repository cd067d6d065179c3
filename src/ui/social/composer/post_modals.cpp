/*
 * Wraps PostComposer in a modal card for new posts and for queued ones being edited. The root's
 * signals decide whether a window shows and what it starts from, and the callbacks given to the
 * composer write back to those same signals, so closing means clearing them. The composer's key
 * decides when it starts afresh.
 */
#include "ui/social/composer/post_modals.h"

#include <utility>

#include "reactive/reactive.h"
#include "ui/common/stop_propagation.h"
#include "ui/social/composer/composer.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

// A click on the card is stopped before it reaches the backdrop, so only clicks beside the card
// close the window.
El modal_frame(std::function<void()> close, El composer) {
  return el("div").cls("confirm-backdrop").on("click", [close](Event&) { close(); }).children(
      el("div").cls("confirm-card publish-modal").on("click", stop_propagation_handler).children(std::move(composer)));
}

}  // namespace

void upsert_draft(std::vector<Draft>& drafts, Draft saved) {
  for (Draft& d : drafts)
    if (d.id == saved.id) {
      d = std::move(saved);
      return;
    }
  drafts.insert(drafts.begin(), std::move(saved));
}

El NewPostModal(rx::Cx& cx, const NewPostModalProps& p) {
  // Flipped by the composer's own "+ New post": a composer of another key
  // starts over from empty props.
  rx::Signal<bool> composer_flip = cx.signal<bool>(false);
  // The draft is cleared too, or the next new post would open on it again.
  auto close = cx.callback<void()>([open = p.new_post_open, draft = p.draft_to_open] {
    open.set(false);
    draft.set(std::nullopt);
  });
  auto on_saved = cx.callback<void(Draft)>([drafts = p.drafts](Draft d) { upsert_draft(*drafts.write(), std::move(d)); });
  auto on_deleted = cx.callback<void(std::string)>([drafts = p.drafts](std::string id) {
    std::erase_if(*drafts.write(), [&](const Draft& d) { return d.id == id; });
  });
  // Clearing the draft alone would leave the key as it was and the composer with its typed
  // content. The flip changes the key, for instance from "flop" to "flip" on the first use.
  auto on_new_post = cx.callback<void()>([draft = p.draft_to_open, composer_flip] {
    draft.set(std::nullopt);
    composer_flip.set(!composer_flip.peek());
  });
  if (!p.new_post_open.read()) return {};
  PostComposerProps composer;
  composer.draft = p.draft_to_open.read();
  composer.session = p.session;
  composer.scheduled_counts = p.counts;
  composer.counts_owner = p.counts_owner;
  composer.on_close = close;
  composer.on_draft_saved = on_saved;
  composer.on_draft_deleted = on_deleted;
  composer.on_new_post = on_new_post;
  composer.services = p.services;
  return modal_frame([close] { close(); }, rx::component(PostComposer, std::move(composer), "PostComposer")
                                               .key(composer_flip.read() ? "flip" : "flop"));
}

El EditPostModal(rx::Cx& cx, const EditPostModalProps& p) {
  // The target is both the open state and the content, so clearing it is all that closing takes.
  auto close = cx.callback<void()>([target = p.edit_target] { target.set(std::nullopt); });
  const auto target = p.edit_target.read();
  if (!target) return {};
  PostComposerProps composer;
  composer.edit_post = target;
  composer.session = p.session;
  composer.scheduled_counts = p.counts;
  composer.counts_owner = p.counts_owner;
  composer.on_close = close;
  composer.services = p.services;
  // Keyed by post, so switching to another queued post starts a new composer instead of keeping
  // the previous text.
  return modal_frame([close] { close(); },
                     rx::component(PostComposer, std::move(composer), "PostComposer").key(target->post_id));
}

}  // namespace tv
