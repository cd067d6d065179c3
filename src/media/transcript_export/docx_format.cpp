/*
 * Builds a Word document as a ZIP archive held wholly in memory. transcript_as_docx renders three
 * XML parts as strings and hands them to stored_zip, which returns the archive's bytes or libzip's
 * error. Transcript and metadata text reaches the XML through docx_paragraph_xml, which escapes
 * it, so callers pass raw text and must not escape it first.
 */
#include "media/transcript_export/docx_format.h"

#include <zip.h>

#include <fmt/format.h>
#include <utility>

#include "base/unicode.h"

namespace tv {
namespace {

constexpr std::string_view kDeclaration =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// The declaration goes first because XML allows nothing ahead of it; each line then follows a
// newline, and the last one gets none after it.
std::string xml_lines(std::initializer_list<std::string_view> lines) {
  std::string out(kDeclaration);
  for (auto line : lines) out.append("\n").append(line);
  return out;
}

// The defaults type parts by extension. The document needs an override, since plain
// application/xml would not mark it as the main Word part.
std::string content_types_xml() {
  return xml_lines({
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)",
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)",
      R"(<Default Extension="xml" ContentType="application/xml"/>)",
      R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)",
      R"(</Types>)",
  });
}

// A reader finds the main part through this relationship, so Target has to match the entry name
// used in transcript_as_docx.
std::string relationships_xml() {
  return xml_lines({
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)",
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)",
      R"(</Relationships>)",
  });
}

std::string labelled(std::string label, const std::string& value) {
  return docx_paragraph_xml({{std::move(label), false, true}, {value, false, false}}, false);
}

std::string document_xml(const TranscriptExport& e) {
  std::string body;
  if (e.heading) body += docx_paragraph_xml({{*e.heading, true, false}}, true);
  if (e.source_file) body += labelled("Source file: ", *e.source_file);
  if (e.source_url) body += labelled("Source URL: ", *e.source_url);
  if (e.imported_at_unix) body += labelled("Imported: ", export_imported_date(*e.imported_at_unix));
  // An empty paragraph sets the header off from the transcript; without header lines the body
  // starts directly with the transcript.
  if (!body.empty()) body += "<w:p/>";
  const auto changes = speaker_changes(e.paragraphs);
  for (std::size_t i = 0; i < e.paragraphs.size(); ++i) {
    const auto& p = e.paragraphs[i];
    // A flag is set only for a paragraph that has a speaker, so the optional holds a value here.
    if (changes[i]) body += docx_paragraph_xml({{*p.speaker + ":", true, false}}, false);
    body += docx_paragraph_xml({{std::string(base::text::trim(p.text)), false, false}}, false);
  }
  // Section properties must be the last child of the body.
  body += "<w:sectPr/>";
  return xml_lines({
      R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)",
      "<w:body>",
      body,
      "</w:body>",
      "</w:document>",
  });
}

// 1980-01-01 00:00 in MS-DOS form: the earliest time a ZIP entry can carry,
// so the same transcript always gives the same bytes.
constexpr zip_uint16_t kDosTime = 0;
// The year since 1980 sits from bit 9, the month from bit 5 and the day below: 0, 1 and 1 give 33.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

// The message text belongs to `error`, so call this before the error is finalised or its archive
// discarded.
base::Error zip_failure(zip_error_t* error) {
  return base::Error(zip_error_strerror(error)).wrap("build the Word document");
}

// Builds a stored archive of `entries` in memory.
base::Result<std::string> stored_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) {
    auto failure = zip_failure(&error);
    zip_error_fini(&error);
    return failure;
  }
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) {
    auto failure = zip_failure(&error);
    // A failed open does not take over the source, so it is still ours to free.
    zip_source_free(buffer);
    zip_error_fini(&error);
    return failure;
  }
  zip_error_fini(&error);
  // The archive frees its source on close; the bytes are read from it after.
  zip_source_keep(buffer);
  // Order matters: `e` may live inside the archive, so its text is taken before the discard. The
  // discard drops the archive's reference to the buffer, and the free drops the one added by
  // zip_source_keep.
  auto fail = [&](zip_error_t* e) {
    auto failure = zip_failure(e);
    zip_discard(archive);
    zip_source_free(buffer);
    return failure;
  };
  for (const auto& [name, data] : entries) {
    // The source points into `data` without copying it, and the bytes are read only in zip_close,
    // so `entries` must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    if (!source) return fail(zip_get_error(archive));
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, 0);
    // The archive owns the source only once the add succeeds.
    if (index < 0) {
      zip_source_free(source);
      return fail(zip_get_error(archive));
    }
    const auto at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, at, ZIP_CM_STORE, 0) < 0 ||
        zip_file_set_dostime(archive, at, kDosTime, kDosDate, 0) < 0)
      return fail(zip_get_error(archive));
  }
  // This writes the archive into the buffer. A failed close leaves the archive open for `fail` to
  // discard; after a successful one it is gone, and `fail` must not be called.
  if (zip_close(archive) < 0) return fail(zip_get_error(archive));

  std::string bytes;
  zip_stat_t stat;
  zip_stat_init(&stat);
  bool read_ok = zip_source_open(buffer) == 0;
  if (read_ok && zip_source_stat(buffer, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
    bytes.resize(stat.size);
    // A short read counts as a failure, as does the -1 of an error.
    read_ok = zip_source_read(buffer, bytes.data(), stat.size) == static_cast<zip_int64_t>(stat.size);
  } else {
    read_ok = false;
  }
  base::Result<std::string> result = std::move(bytes);
  if (!read_ok) result = zip_failure(zip_source_error(buffer));
  zip_source_close(buffer);
  zip_source_free(buffer);
  return result;
}

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // XML 1.0 has no way to write most C0 controls, nor U+FFFE and U+FFFF,
    // even as references: one of them (a stray form feed in a transcript, a
    // pasted speaker name) would make Word refuse the whole document.
    const auto byte = static_cast<unsigned char>(c);
    // The unsigned byte matters: where char is signed, UTF-8 bytes from 0x80 up would compare as
    // negative and be dropped.
    if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    if (text.substr(i, 3) == "\xEF\xBF\xBE" || text.substr(i, 3) == "\xEF\xBF\xBF") {
      // Two bytes are skipped here and the loop's own step skips the third.
      i += 2;
      continue;
    }
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string docx_paragraph_xml(const std::vector<DocxRun>& runs, bool large) {
  std::string out = "<w:p>";
  for (const auto& run : runs) {
    out += "<w:r><w:rPr>";
    if (run.bold) out += "<w:b/><w:bCs/>";
    if (run.italic) out += "<w:i/><w:iCs/>";
    // Sizes are in half-points, so 40 is 20 pt. The schema fixes the order of these properties:
    // bold, italic, then size.
    if (large) out += fmt::format(R"(<w:sz w:val="{0}"/><w:szCs w:val="{0}"/>)", 40);
    // Without xml:space, the space that ends a label such as "Source file: " could be lost.
    out += R"(</w:rPr><w:t xml:space="preserve">)" + xml_escape(run.text) + "</w:t></w:r>";
  }
  return out + "</w:p>";
}

base::Result<std::string> transcript_as_docx(const TranscriptExport& e) {
  return stored_zip({{"[Content_Types].xml", content_types_xml()},
                     {"_rels/.rels", relationships_xml()},
                     {"word/document.xml", document_xml(e)}});
}

}  // namespace tv
