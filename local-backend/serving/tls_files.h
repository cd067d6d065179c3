#pragma once
// The certificate and key the backend serves TLS with, checked before it
// starts: what is wrong is said in one line naming the option and the file
// (the HTTP library only says that it could not load them).

#include <optional>
#include <string>

namespace localbackend {

// Why --tls-cert `cert` and --tls-key `key` cannot serve, or nothing.
std::optional<std::string> tls_files_refusal(const std::string& cert, const std::string& key);

// Why --tls-cert `cert` does not serve clients that reach the backend by
// `host` (its names, and that `host` is none of them), or nothing when it
// names it. A client checks the name; a certificate that names another one
// fails every client's every call.
std::optional<std::string> certificate_host_refusal(const std::string& cert, const std::string& host);

}  // namespace localbackend
