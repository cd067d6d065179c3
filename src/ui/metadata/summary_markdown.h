#pragma once
// The video summary's Markdown as HTML for the metadata view.

#include <string>
#include <string_view>

namespace tv {

// CommonMark with tables and strikethrough, nothing else (footnotes stay
// plain text). The summary is model output from any video's speech, and the
// HTML goes into a page that can talk to native code, so raw HTML in the text
// is omitted and links or images with a script-capable scheme ("javascript:",
// "vbscript:", "file:", non-image "data:") lose their address.
std::string summary_markdown_html(std::string_view markdown);

}  // namespace tv
