#pragma once
// The text side of the offline translator: which installed direction serves
// a pair of languages, the programs of a direction's pipeline, and text into
// and out of the pipeline's stream format. No processes here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "language/language_names.h"

namespace localbackend::language {

// The directions `apertium -l` lists, one a line ("eng-spa", "en-gl",
// "eng-cat_valencia").
std::vector<std::string> parse_directions(std::string_view listing);

// The installed direction from one language to another under either code
// form; a variant ("spa-eng_US") only when there is no plain one.
std::optional<std::string> direction_between(const std::vector<std::string>& directions,
                                             const LanguageName& from, const LanguageName& to);

// The programs of a mode's pipeline as `apertium-wblank-mode -z` prints it:
// "prog 'arg' $1 | prog ...". `$1` is the generator's switch (unknown words
// unmarked), other `$n` are dropped as the shell would drop them empty.
// Empty when the line holds anything beyond plain words, quotes and pipes.
std::vector<std::vector<std::string>> parse_pipeline(std::string_view command_line);

// One chunk of input: the stream format's special characters escaped, marks
// the output uses (* # @ ~) and NULs dropped, lines joined, and a trailing
// blank, without which the analyser loses a final full stop and the
// bilingual stage holds the chunk back.
std::string to_stream(std::string_view text);

// A chunk of output as plain text: escapes undone, bracketed blanks and
// unknown-word marks left by the stages removed, no space before closing
// punctuation, single spaces, trimmed.
std::string from_stream(std::string_view out);

}  // namespace localbackend::language
