#pragma once
// What a model server's refusal says, in one short line the program can
// show: every server words its error body its own way.

#include <string>
#include <string_view>

namespace localbackend {

// The cause of a non-2xx reply: the message of an OpenAI error object, of
// a flat error object, an error string or a `detail`; the body's first line
// otherwise. A context overflow becomes a sentence on the context's size.
std::string server_error_cause(int status, std::string_view body);

// Server text cut to one line of at most `max_chars` characters, valid UTF-8.
std::string short_server_text(std::string_view text, std::size_t max_chars = 300);

}  // namespace localbackend
