#pragma once
// The object store kept by an S3-compatible engine (a Ceph gateway, say).
// Clients move the bytes straight to and from the engine by addresses this
// store presigns (AWS Signature Version 4, query-string form, unsigned
// payload); the backend itself only asks the engine for the bookkeeping,
// signed the same way. Objects live in one bucket, named by path.
//
// What a PUT address promises is signed as headers the engine checks: the
// size (Content-Length), the content type, and the writer, which the engine
// keeps as the object's metadata (x-amz-meta-writer). The address carries
// their values in parameters of its own as well, so that it can be checked
// without them.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "objects/engine_health.h"
#include "objects/object_store.h"
#include "objects/sigv4.h"

namespace httplib {
class Client;
}

namespace localbackend {

struct S3Settings {
  std::string endpoint;  // "http://127.0.0.1:7480": scheme, host and port only
  std::string region;
  std::string bucket;
  sigv4::Credentials credentials;
};

class S3Store final : public ObjectStore {
 public:
  // Checks that the engine answers and takes the keys, and makes the bucket
  // when it is missing. `download_dir` holds local_file's copies.
  static base::Result<std::unique_ptr<S3Store>> open(S3Settings settings,
                                                     std::filesystem::path download_dir);
  ~S3Store() override;

  PresignedPut presign_put(std::string_view key, std::optional<std::uint64_t> size,
                           std::optional<std::string> content_type,
                           std::string writer = {}) override;
  std::string presign_get(std::string_view key) override;
  std::optional<std::string> key_of_url(std::string_view method,
                                        std::string_view url) const override;
  std::optional<StoredObject> stat(std::string_view key) const override;
  std::vector<ListedObject> list(std::string_view prefix) const override;
  bool remove(std::string_view key) override;
  std::size_t delete_prefix(std::string_view prefix) override;
  // Downloads the object into a file of its own (one per key, replaced by
  // each call and removed with the object); nothing when it cannot.
  std::optional<std::filesystem::path> local_file(std::string_view key) const override;

  struct Reply {
    int status = 0;
    std::string body;
    std::multimap<std::string, std::string> headers;  // names lower-case
  };

 private:
  S3Store(S3Settings settings, std::filesystem::path download_dir);

  struct Call {
    std::string method;
    std::string key;  // empty: the bucket itself
    sigv4::Pairs query;
    sigv4::Pairs headers;  // signed besides host and the x-amz ones
    std::string body;
  };
  // Throws ObjectStoreUnavailable when the engine cannot be reached. With
  // `into`, a 200's body goes to that file instead of the reply.
  Reply send(const Call& call, const std::filesystem::path* into = nullptr) const;
  std::string object_path(std::string_view key) const;
  sigv4::Scope scope_at(std::int64_t unix_secs) const;
  std::string presign(std::string_view method, std::string_view key, sigv4::Pairs headers) const;
  std::filesystem::path download_file(std::string_view key) const;
  // An idle kept connection (true) or a new one.
  std::pair<std::unique_ptr<httplib::Client>, bool> take_client() const;
  std::unique_ptr<httplib::Client> new_client() const;
  void give_back(std::unique_ptr<httplib::Client> client) const;

  S3Settings settings_;
  std::string host_;  // as the Host header names it
  mutable EngineHealth health_;
  std::filesystem::path download_dir_;
  mutable std::mutex clients_mu_;
  mutable std::vector<std::unique_ptr<httplib::Client>> idle_clients_;
};

}  // namespace localbackend
