/*
 * Builds one style card: a clickable box with the sample and a row of badge buttons. Each click,
 * on the card or on a badge, ends in the one on_action callback, which gets the action and the
 * card's props and so can tell which style was meant.
 */
#include "ui/editor/template/template_card.h"

#include "reactive/reactive.h"
#include "ui/editor/template/style_icons.h"
#include "ui/editor/template/style_preview.h"

namespace tv {

using rx::el;

namespace {

rx::El badge(const char* cls, const char* title, rx::El icon, rx::EventHandler on_click) {
  return el("button").cls(cls).attr("title", title).on("click", std::move(on_click))
      .children(std::move(icon));
}

}  // namespace

rx::El TemplateCard(rx::Cx&, const TemplateCardProps& p) {
  // The handlers copy the props: the card may render again before a click.
  auto act = [p](CardAction a, bool stop) {
    return [p, a, stop](rx::Event& e) {
      // The badges lie inside the card, whose own click applies the style. Without this, a click
      // on Delete would bubble up and send Apply as well.
      if (stop) e.stop_propagation();
      p.on_action(a, p);
    };
  };
  // Decides the wording of the reset badge and whether there is a Delete badge; a preset card has
  // none.
  const bool saved = p.saved.has_value();
  rx::El actions = el("div").cls("sub-style-actions");
  if (p.edited)
    actions.child(badge("sub-style-badge", saved ? "Reset to saved style" : "Reset to preset defaults",
                        el("span").inner_html(style_icons::reset_arrow()),
                        act(CardAction::Reset, true)));
  actions.child(badge("sub-style-badge", "Edit style", el("span").inner_html(style_icons::pencil()),
                      act(CardAction::Edit, true)));
  if (saved)
    actions.child(badge("sub-style-badge danger", "Delete style",
                        el("span").cls("icon-trash").inner_html(style_icons::trash()),
                        act(CardAction::Delete, true)));
  return el("div")
      .cls(p.current ? "sub-style-card active" : "sub-style-card")
      .attr("title", p.name)
      .on("click", act(CardAction::Apply, false))
      .children(p.edited ? el("span").cls("sub-style-tag corner").text("edited") : rx::nothing(),
                style_sample_preview(p.look, p.name, p.demo_words, p.demo_highlight),
                std::move(actions));
}

}  // namespace tv
