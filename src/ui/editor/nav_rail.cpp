/*
 * Draws the step rail from one table that holds each step's label and icon drawing. A click sets
 * the shared step signal, which this rail and the editor frame both read, so the active mark and
 * the tools pane change together. The icon and label lookups use the step's enum value as an index
 * into the table's order.
 */
#include "ui/editor/nav_rail.h"

#include <string>

#include "reactive/reactive.h"

namespace tv {

namespace {

struct StepLook {
  EditorStep step;
  const char* label;
  const char* paths;  // inside a 24 x 24 view box
};

// Entries must stand in the order of EditorStep's values, without gaps, because step_icon and
// editor_step_label index by the enum value. An entry out of place would give a step another
// step's label or icon.
constexpr StepLook kSteps[] = {
    {EditorStep::Trim, "Trim",
     "<circle cx=\"6\" cy=\"6\" r=\"3\"/><circle cx=\"6\" cy=\"18\" r=\"3\"/>"
     "<path d=\"M20 4 8.1 15.9\"/><path d=\"M14.5 14.5 20 20\"/><path d=\"M8.1 8.1 12 12\"/>"},
    {EditorStep::Subtitles, "Subtitles",
     "<rect x=\"3\" y=\"5\" width=\"18\" height=\"14\" rx=\"3\"/>"
     "<path d=\"M7 11h2M11 11h6M7 15h6M15 15h2\"/>"},
    {EditorStep::Template, "Template",
     "<path d=\"M18.4 2.6a2 2 0 0 1 2.9 2.9L12 14.8l-2.9-2.9z\"/>"
     "<path d=\"M9.1 11.9C6 12 4.5 14 4.5 16.5 4.5 18 3.5 19.5 2.5 20c3 .5 7.5-.5 8.9-3.2.6-1.1.5-2.3-.4-3.3\"/>"},
    {EditorStep::Assets, "Add elements",
     "<path d=\"M9.5 3 11 7.5 15.5 9 11 10.5 9.5 15 8 10.5 3.5 9 8 7.5z\"/>"
     "<path d=\"M18 13l.8 2.2L21 16l-2.2.8L18 19l-.8-2.2L15 16l2.2-.8z\"/>"
     "<path d=\"M17 3l.5 1.5L19 5l-1.5.5L17 7l-.5-1.5L15 5l1.5-.5z\"/>"},
    {EditorStep::Settings, "Advanced settings",
     "<path d=\"M4 6h16M4 12h16M4 18h16\"/><circle cx=\"9\" cy=\"6\" r=\"2\"/>"
     "<circle cx=\"15\" cy=\"12\" r=\"2\"/><circle cx=\"7\" cy=\"18\" r=\"2\"/>"},
    {EditorStep::Share, "Download & Share",
     "<path d=\"M12 15V3\"/><path d=\"M7 8l5-5 5 5\"/><path d=\"M4 13v5a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-5\"/>"},
};

const rx::SharedText& step_icon(const StepLook& look) {
  // Built on the first call and kept for the life of the program, so renders share the same text
  // and do not join the SVG again. The list follows kSteps, which keeps the two indexes equal.
  static const auto icons = [] {
    std::vector<rx::SharedText> out;
    for (const auto& s : kSteps)
      out.push_back(rx::share_text(
          std::string("<svg width=\"22\" height=\"22\" viewBox=\"0 0 24 24\" fill=\"none\" "
                      "stroke=\"currentColor\" stroke-width=\"1.6\" stroke-linecap=\"round\" "
                      "stroke-linejoin=\"round\">") +
          s.paths + "</svg>"));
    return out;
  }();
  // There is no range check, so a step without a table entry would read past the end.
  return icons[static_cast<std::size_t>(look.step)];
}

}  // namespace

const char* editor_step_label(EditorStep step) { return kSteps[static_cast<std::size_t>(step)].label; }

rx::El NavRail(rx::Cx&, const NavRailProps& p) {
  // Subscribes the rail to the step, so it is drawn again when something other than a click here
  // changes it, such as a click on the overlay.
  const EditorStep current = p.state.step.read();
  rx::El items = rx::el("div").cls("editor-nav-items");
  for (const auto& look : kSteps) {
    // The handler runs after this loop has ended, so it captures its own copies of the signal
    // handle and the step.
    auto step_signal = p.state.step;
    const EditorStep step = look.step;
    items.child(rx::el("button")
                    .key(std::string(enum_name(step)))
                    .cls(step == current ? "editor-nav-item active" : "editor-nav-item")
                    .on("click", [step_signal, step](rx::Event&) { step_signal.set(step); })
                    .children(rx::el("div").cls("editor-nav-icon").inner_html(step_icon(look)),
                              rx::el("div").cls("editor-nav-label").text(look.label)));
  }
  return rx::el("div").cls("editor-nav").children(std::move(items));
}

}  // namespace tv
