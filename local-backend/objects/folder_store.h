#pragma once
// The object store kept in a folder of the backend's state and served by the
// backend itself under "/storage/" with HMAC-signed addresses.
//
// Each object is a data file named by the hash of its key plus an upload id,
// and a small record naming that data file, its key, size and content type.
// The record is replaced atomically after the data is complete, so a reader
// sees the old object or the new one, never a mix or a torn file.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "objects/object_store.h"

namespace localbackend {

// The largest single object: hours of audio and long source videos fit.
inline constexpr std::uint64_t kMaxObjectBytes = std::uint64_t{4} << 30;

inline constexpr std::string_view kStoragePath = "/storage/";

// What a signed address promises: for a PUT, about its body. A PUT address
// also carries a nonce of its own, so two addresses made in one second for
// one key still differ, and each takes one upload.
struct PutTerms {
  std::string key;
  std::optional<std::uint64_t> size;
  std::optional<std::string> content_type;
  std::string writer;
  std::string nonce;         // empty for a GET
  std::int64_t expires = 0;  // as verified
  // The data file of the object the PUT may replace; "-" for none.
  std::string replaces;
};

class FolderStore final : public ObjectStore {
 public:
  FolderStore(std::filesystem::path dir, std::string base_url);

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
  std::optional<std::filesystem::path> local_file(std::string_view key) const override;

  // The terms of a signed storage request (path as decoded by the server,
  // raw query), when its signature holds and it has not expired.
  std::optional<PutTerms> verify(std::string_view method, std::string_view path,
                                 std::string_view query) const;

  // A new data file for `key`; filled by the caller, then committed.
  std::filesystem::path new_data_file(std::string_view key) const;
  // Makes a complete data file the object of the address's key (the old one
  // goes), once per address: a second upload through one address is refused.
  enum class Commit { Stored, AddressUsed, ObjectChanged, Failed };
  Commit commit(const PutTerms& address, const std::filesystem::path& data_file, std::uint64_t size,
                std::string_view content_type);

 private:
  std::string sign(std::string_view method, const PutTerms& terms, std::int64_t expires) const;
  std::string signed_url(std::string_view method, const PutTerms& terms) const;
  std::filesystem::path record_file(std::string_view key) const;
  std::optional<StoredObject> read_record(const std::filesystem::path& record,
                                          std::filesystem::path* data = nullptr) const;
  bool remove_locked(std::string_view key);

  std::filesystem::path data_dir_;
  std::filesystem::path records_dir_;
  std::string base_url_;
  std::string secret_;
  mutable std::mutex mu_;  // around record changes, listings and used addresses
  // Nonces of PUT addresses already uploaded through, until they expire.
  std::map<std::string, std::int64_t> used_puts_;
};

}  // namespace localbackend
