/*
 * Gives the step tests a clip to edit and helpers to drive the page. A component is mounted with a
 * state that holds params_, so a test can change the clip through that signal and read the
 * component's edits back from it or from disk. The setters call settle() after a change, so checks
 * can follow directly.
 */
#pragma once
// The Template and Assets steps mounted alone over a params signal, in a
// temporary workspace where params.json, subtitle-styles.json and
// watermarks.json land.

#include <string>
#include <vector>

#include "clips/clip_params.h"
#include "clips/saved_presets.h"
#include "subtitle_fixture.h"
#include "ui/editor/editor_state.h"

namespace tv::style_test {

using rx::headless::DomNode;
using subtitle_test::kClip;
using subtitle_test::kVideo;

class StyleStepTest : public subtitle_test::EditorTest {
 protected:
  // Sets the two ids of the open clip, the same ones on_disk_params() reads with, so what a step
  // saves is found again.
  EditorState state() {
    EditorClip open;
    open.clip.video_uuid = kVideo;
    open.clip.uuid = kClip;
    return EditorState{rx::Signal<EditorClip>(open), params_, rx::Signal<EditorStep>(),
                       rx::Signal<std::uint64_t>(0), rx::Signal<bool>(false), nullptr};
  }
  template <class Component>
  void mount(Component c, const char* name) {
    host_.mount(rx::component(c, state(), name));
  }
  ClipParameters on_disk_params() { return read_clip_params(kVideo, kClip); }
  void set_format(ExportFormat f) {
    ClipParameters p = params_.peek();
    p.format = f;
    params_.set(p);
    host_.settle();
  }
  // The option of the open-able dropdown `trigger_index` whose label is `label`.
  void choose(std::size_t trigger_index, std::string_view label) {
    host_.click(host_.find_all(".dd-trigger").at(trigger_index));
    for (DomNode* item : host_.find_all(".dd-menu button")) {
      std::string text = rx::headless::text_content(item);
      // A chosen option shows a tick before its label. The tick takes several bytes in UTF-8, so
      // its size is measured and not assumed to be 1.
      if (text.starts_with("\u2713")) text.erase(0, std::string("\u2713").size());
      if (text == label) {
        host_.click(item);
        return;
      }
    }
    ADD_FAILURE() << "no option " << label;
  }
  std::vector<std::string> texts(std::string_view selector) {
    std::vector<std::string> out;
    for (DomNode* n : host_.find_all(selector)) out.push_back(rx::headless::text_content(n));
    return out;
  }
  // Declared here so that derived fixtures can build further members from state(). It starts with
  // the default parameters, which tests then change.
  rx::Signal<ClipParameters> params_{default_clip_params()};
};

}  // namespace tv::style_test
