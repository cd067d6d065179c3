#include "ui/metadata/summary_markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <memory>

namespace tv {
namespace {

struct ParserFree {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeFree {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};

}  // namespace

std::string summary_markdown_html(std::string_view markdown) {
  // Registers the extensions once per process; safe to call again.
  cmark_gfm_core_extensions_ensure_registered();
  // Without CMARK_OPT_UNSAFE the renderer replaces raw HTML with a comment
  // and empties dangerous link destinations.
  const int options = CMARK_OPT_DEFAULT;
  std::unique_ptr<cmark_parser, ParserFree> parser(cmark_parser_new(options));
  for (const char* name : {"table", "strikethrough"})
    if (auto* extension = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), extension);
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  std::unique_ptr<cmark_node, NodeFree> document(cmark_parser_finish(parser.get()));
  char* html = cmark_render_html(document.get(), options,
                                 cmark_parser_get_syntax_extensions(parser.get()));
  std::string out = html ? html : "";
  // The renderer allocates with the default allocator.
  cmark_get_default_mem_allocator()->free(html);
  return out;
}

}  // namespace tv
