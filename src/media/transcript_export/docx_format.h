#pragma once
// The Word document of a transcript export: a minimal WordprocessingML
// package (content types, relationships, document) in a stored ZIP.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "media/transcript_export/transcript_export.h"

namespace tv {

struct DocxRun {
  std::string text;
  bool bold = false;
  bool italic = false;
};

// `&`, `<`, `>`, `"` and `'` as entities; the characters XML cannot hold
// (C0 controls but tab, line feed and carriage return; U+FFFE, U+FFFF)
// dropped; everything else unchanged.
std::string xml_escape(std::string_view text);

// One <w:p> of the runs; `large` sets 20 pt on every run.
std::string docx_paragraph_xml(const std::vector<DocxRun>& runs, bool large);

// The archive's bytes. Errors: "build the Word document" with libzip's text.
base::Result<std::string> transcript_as_docx(const TranscriptExport& e);

}  // namespace tv
