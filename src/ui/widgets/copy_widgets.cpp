/*
 * Puts text on the clipboard and draws the two widgets that offer it. Both widgets share
 * copy_click, which writes the text, raises a copied signal and starts a timer that lowers it
 * again; reading the signal during render swaps the icon and tooltip. The title widget adds a
 * second state, editing, that exchanges the title text for an input working on a separate draft. A
 * rename leaves only through on_save: the heading keeps showing the title from its props until the
 * parent passes a new one.
 */
#include "ui/widgets/copy_widgets.h"

#include <string>

#include "base/unicode.h"
#include "desktop/platform.h"
#include "reactive/reactive.h"
#include "ui/widgets/icons.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

void copy_to_clipboard(std::string_view text) {
  desktop::platform().set_clipboard(text);
}

namespace {

// Every click starts its own timer and none is cancelled: the first timer to
// end clears the mark.
rx::Task<void> clear_copied_later(rx::Signal<bool> copied) {
  // Clicks at 0 and 1000 ms clear the mark at 1400 ms; the second timer then sets a signal that is
  // already false at 2400 ms.
  co_await rx::sleep_ms(kCopiedMs);
  copied.set(false);
}

void copy_click(Event& e, const std::string& text, const rx::Signal<bool>& copied,
                const rx::Handle& self) {
  // Keeps the click from also triggering a handler on an element around the button, such as a
  // clickable row.
  e.stop_propagation();
  copy_to_clipboard(text);
  copied.set(true);
  self.spawn(clear_copied_later(copied));
}

El copy_icon(bool copied) {
  return el("span")
      .cls(copied ? "icon-copy ok" : "icon-copy")
      .inner_html(copied ? icons::check() : icons::copy());
}

}  // namespace

El CopyButton(rx::Cx& cx, const CopyButtonProps& p) {
  rx::Signal<bool> copied = cx.signal<bool>(false);
  const bool is_copied = copied.read();
  // An extra class that is present but empty counts as none, so no trailing space ends up in the
  // class list.
  const std::string cls = p.extra_class && !p.extra_class->empty()
                              ? "copy-button " + *p.extra_class
                              : std::string("copy-button");
  rx::Handle self = cx.handle();
  return el("button")
      .cls(cls)
      .attr("title", is_copied ? "Copied" : p.title.value_or("Copy"))
      .on("click", [text = p.text, copied, self](Event& e) { copy_click(e, text, copied, self); })
      .child(copy_icon(is_copied));
}

El CopyableTitle(rx::Cx& cx, const CopyableTitleProps& p) {
  rx::Signal<bool> editing = cx.signal<bool>(false);
  // The title only seeds the draft. The signal lives on across renders and does not follow a later
  // title, which is why the edit button copies the current one in again.
  rx::Signal<std::string> edit_text = cx.signal<std::string>(p.title);
  rx::Signal<bool> copied = cx.signal<bool>(false);
  rx::Handle self = cx.handle();
  rx::Ref edit_box = cx.ref();
  // Reading the signal inside the effect ties the effect to it, so focus moves when editing begins
  // and not on every typed letter.
  cx.effect([editing, edit_box] {
    if (editing.read()) edit_box.focus();
  });
  const bool is_editing = editing.read();
  const bool is_copied = copied.read();
  const std::string title = p.title;
  auto on_save = p.on_save;
  auto on_click = p.on_click;
  auto on_favorite = p.on_favorite;

  El root = el("span").cls("open-title open-title-copyable").attr("title", title);
  if (!is_editing) {
    root.child(el("span")
                   .cls(on_click ? "open-title-text is-link" : "open-title-text")
                   .text(title)
                   .on("click", [on_click](Event& e) {
                     // With no click callback the event is left to travel on to the surrounding
                     // elements.
                     if (!on_click) return;
                     e.stop_propagation();
                     on_click();
                   }));
  } else {
    root.child(
        el("input")
            .cls("open-title-edit")
            .attr("type", "text")
            .bind_value(edit_text)
            .flag("autofocus", true)
            .ref(edit_box)
            .on("input", [edit_text](Event& e) { edit_text.set(e.value); })
            .on("keydown",
                [edit_text, editing, on_save, title](Event& e) {
                  // The draft goes back to the title before editing ends, so the typed text is
                  // dropped.
                  if (e.key == "Escape") {
                    edit_text.set(title);
                    editing.set(false);
                  } else if (e.key == "Enter") {
                    // The draft "  Intro " is saved as "Intro", while one of spaces alone saves
                    // nothing; the input closes either way. Unlike the blur path, Enter also hands
                    // on a title that did not change.
                    std::string t(base::text::trim(edit_text.peek()));
                    if (!t.empty() && on_save) on_save(std::move(t));
                    editing.set(false);
                  }
                })
            .on("blur", [edit_text, editing, on_save, title](Event&) {
              // The blur that follows Enter or Escape finds editing over and
              // must not save the same title a second time.
              if (!editing.peek()) return;
              std::string t(base::text::trim(edit_text.peek()));
              // Leaving the input counts as accepting the draft, but only when it differs from the
              // title this render was given.
              if (!t.empty() && t != title && on_save) on_save(std::move(t));
              editing.set(false);
            }));
  }
  // This button is the only place that turns editing on, so without on_save the input can never
  // appear.
  if (on_save && !is_editing) {
    root.child(el("button")
                   .cls("open-title-edit-btn")
                   .attr("title", "Edit title")
                   .on("click",
                       [edit_text, editing, title](Event& e) {
                         e.stop_propagation();
                         edit_text.set(title);
                         editing.set(true);
                       })
                   .child(el("span").cls("icon-edit").inner_html(icons::pencil())));
  }
  root.child(el("button")
                 .cls("open-title-copy")
                 .attr("title", is_copied ? "Copied" : "Copy")
                 .on("click", [title, copied, self](Event& e) { copy_click(e, title, copied, self); })
                 .child(copy_icon(is_copied)));
  // Tests whether a value is present, not whether it is true: a present false still draws the
  // hollow star.
  if (p.is_favorite) {
    const bool fav = *p.is_favorite;
    root.child(el("button")
                   .cls(fav ? "open-title-star is-fav" : "open-title-star")
                   .attr("title", fav ? "Unfavorite" : "Favorite")
                   .text(fav ? "★" : "☆")
                   .on("click", [on_favorite](Event& e) {
                     e.stop_propagation();
                     on_favorite();
                   }));
  }
  return root;
}

}  // namespace tv
