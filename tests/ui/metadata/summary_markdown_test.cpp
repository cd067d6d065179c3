/*
 * Runs a table of Markdown inputs through summary_markdown_html and searches each resulting HTML
 * string for fragments. Everything in a case's present list must occur and nothing in its absent
 * list may. Neither the order of fragments nor the rest of the output is compared, so markup that
 * no fragment names can change without failing the test.
 */
#include "ui/metadata/summary_markdown.h"

#include <gtest/gtest.h>

#include <vector>

namespace tv {
namespace {

TEST(SummaryMarkdown, RendersTablesAndStrikethroughButNoUnsafeHtml) {
  struct Case {
    std::string markdown;
    std::vector<std::string> present;
    // Searched in text as well as tags: "|" absent from the table case shows that the pipes were
    // consumed as table syntax, not printed.
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"| a | b |\n|---|---|\n| 1 | 2 |\n", {"<table>", "<th>a</th>", "<td>2</td>"}, {"|"}},
      {"Keep ~~this~~ out", {"<del>this</del>"}, {"~"}},
      {"**bold** and *it*", {"<strong>bold</strong>", "<em>it</em>"}, {}},
      // Raw HTML from the model never reaches the page.
      {"<script>alert(1)</script>", {"<!-- raw HTML omitted -->"}, {"<script", "alert"}},
      {"Hi <img src=x onerror=alert(1)> there", {"Hi ", " there"}, {"<img", "onerror"}},
      {"<div onclick=\"x()\">\n\nbody\n\n</div>", {"<p>body</p>"}, {"<div", "onclick"}},
      {"[click](javascript:alert(1))", {"<a href=\"\">click</a>"}, {"javascript"}},
      {"[click](JavaScript:alert(1))", {"<a href=\"\">click</a>"}, {"avaScript"}},
      {"![x](data:text/html;base64,PHNjcmlwdD4=)", {"<img src=\"\""}, {"data:"}},
      {"[ok](https://example.com/a?b=1&c=2)", {"href=\"https://example.com/a?b=1&amp;c=2\""}, {}},
      {"<https://example.com>", {"href=\"https://example.com\""}, {}},
      // Only the two extensions: footnotes, task lists and smart quotes stay plain.
      {"Said[^1]\n\n[^1]: a note\n", {"[^1]", "a note"}, {"footnote", "<sup"}},
      {"- [ ] task", {"[ ] task"}, {"checkbox"}},
      {"\"quoted\" -- dash", {"&quot;quoted&quot; -- dash"}, {"\u201c", "\u2013"}},
      {"", {}, {"<"}},
  };
  for (const auto& c : cases) {
    const std::string html = summary_markdown_html(c.markdown);
    for (const auto& s : c.present) EXPECT_NE(html.find(s), std::string::npos) << c.markdown << "\n" << html;
    // The search is case-sensitive, so the "JavaScript:" case lists "avaScript"; a lower-case
    // "javascript" would pass even if the link target were kept.
    for (const auto& s : c.absent) EXPECT_EQ(html.find(s), std::string::npos) << c.markdown << "\n" << html;
  }
}

}  // namespace
}  // namespace tv
