#pragma once
// The S3 gateway a test run shares: started once by the s3_gateway fixture
// (tests/object_stores/s3_gateway), which writes its settings, or the reason
// it could not start, to the file TV_S3_GATEWAY_ENV names.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "base/fs.h"
#include "objects/s3_store.h"

namespace s3_test {

struct Gateway {
  std::string endpoint;
  std::string region;
  std::string key_file;
};

// The gateway, or why there is none (for GTEST_SKIP).
inline std::variant<Gateway, std::string> shared_gateway() {
  const char* path = std::getenv("TV_S3_GATEWAY_ENV");
  if (!path) return std::string("no S3 gateway in this run (CTest's s3_gateway fixture starts one)");
  auto text = base::read_file(path);
  if (!text.ok()) return std::string("the S3 gateway fixture left no settings: ") + path;
  std::map<std::string, std::string> values;
  std::size_t at = 0;
  while (at < text->size()) {
    auto end = text->find('\n', at);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(at, end - at);
    if (auto eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    at = end + 1;
  }
  if (values.contains("SKIP_REASON")) return "no S3 gateway: " + values["SKIP_REASON"];
  if (!values.contains("TESSARVOLDE_S3_ENDPOINT") || !values.contains("TESSARVOLDE_S3_KEY_FILE"))
    return std::string("the S3 gateway fixture's settings are incomplete: ") + path;
  return Gateway{values["TESSARVOLDE_S3_ENDPOINT"], values["TESSARVOLDE_S3_REGION"],
                 values["TESSARVOLDE_S3_KEY_FILE"]};
}

inline localbackend::S3Settings settings_for(const Gateway& gateway, std::string bucket) {
  auto key = base::read_file(gateway.key_file).value_or("");
  const auto newline = key.find('\n');
  const auto end = key.find('\n', newline + 1);
  return {gateway.endpoint, gateway.region, std::move(bucket),
          {key.substr(0, newline), key.substr(newline + 1, end - newline - 1)}};
}

}  // namespace s3_test
