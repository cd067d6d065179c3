/*
 * Turns a generated text into its length readout: a single line for a summary, a list with one row
 * per title for title alternatives, and nothing for other fields.
 */
#include "ui/metadata/length_status.h"

#include <string>
#include <vector>

#include "media/video_metadata/metadata_lists.h"
#include "reactive/reactive.h"
#include "ui/widgets/copy_widgets.h"

namespace tv {

using rx::El;
using rx::el;

rx::El length_status(MetadataField field, std::string_view text, std::uint32_t limit) {
  if (field == MetadataField::Summary)
    return el("div")
        .cls(over_limit(text, limit) ? "metadata-prompt-status metadata-len is-over"
                                     : "metadata-prompt-status metadata-len")
        .text(summary_length_text(text, limit));
  if (field != MetadataField::TitleAlternatives) return rx::nothing();
  std::vector<El> rows;
  for (std::string& title : bullet_items(text)) {
    // The limit applies to each title by itself, so one long title marks its own row and leaves
    // the others plain.
    const bool over = over_limit(title, limit);
    std::string stat = title_length_text(title, limit);
    // The title is copied into the props, not moved, because the row's text below still needs it.
    CopyButtonProps copy{title, "metadata-len-copy", "Copy title"};
    rows.push_back(el("li")
                       .cls(over ? "metadata-len-row is-over" : "metadata-len-row")
                       .children(el("span").cls("metadata-len-text").text(title),
                                 rx::component(CopyButton, std::move(copy), "CopyButton"),
                                 el("span").cls("metadata-len-stat").text(stat)));
  }
  return el("ul").cls("metadata-len-list").children_list(std::move(rows));
}

}  // namespace tv
