#pragma once
// The four text formats of a transcript export, byte for byte.

#include <string>

#include "media/transcript_export/transcript_export.h"

namespace tv {

std::string transcript_as_text(const TranscriptExport& e);      // .txt
std::string transcript_as_subrip(const TranscriptExport& e);    // .srt
std::string transcript_as_webvtt(const TranscriptExport& e);    // .vtt
std::string transcript_as_markdown(const TranscriptExport& e);  // .md

}  // namespace tv
