#pragma once
// Where the chat and grok-fill routes hand over to the named server: each
// answers the request and gives true when a language server is named, and
// gives false (touching nothing) when the built-in answers apply.

#include <string>

#include <httplib.h>

#include "base/json.h"

namespace localbackend {

class Router;

// GET /_control/models: per feature, what answers it.
void add_model_server_routes(Router& router);

// `feature` names the program's feature asking (its last call is shown).
bool chat_through_named_server(const base::json::Json& request, const std::string& feature,
                               httplib::Response& res);

bool grok_fill_through_named_server(const std::string& title_hint, const std::string& excerpt,
                                    httplib::Response& res);

}  // namespace localbackend
