#pragma once
// Where uploaded objects live, behind one small interface: addresses signed
// for one PUT or GET, and the bookkeeping the routes need (stat, list, delete).
// Transcription's audio and workspace sync's files share it. Objects are
// stored whole or not at all, with their content type.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace localbackend {

// How long signed addresses stay good: an upload's long enough to start it
// (an engine checks the time when a request begins, so a long transfer that
// began in time ends), a download's for a reading of a large file. A
// program whose address lapsed asks for a new one. Settable, so that a test
// can see an address lapse within seconds.
struct AddressLifetimes {
  std::int64_t put_secs = 15 * 60;
  std::int64_t get_secs = 60 * 60;
};
inline constexpr AddressLifetimes kDefaultAddressLifetimes;

// An engine that could not be asked (down, unreachable, answering with its
// own failure). Thrown by the bookkeeping calls, never for a missing object:
// a route that meets it answers with a 5xx, which clients retry, instead of
// taking a failure for "not there".
class ObjectStoreUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PresignedPut {
  std::string url;
  // Headers the PUT must carry exactly as given.
  std::map<std::string, std::string> headers;
};

struct StoredObject {
  std::string key;
  std::uint64_t size = 0;
  std::string content_type;
  // The writer named when the PUT's address was signed; empty when none was.
  std::string writer;
  // What tells this version of the object from any other stored under the
  // key (the engine's entity tag, the folder's data file).
  std::string version;
};

// What a listing names of an object. Content type and writer are stat's
// alone: an S3 engine's listing does not carry them, and asking for them
// object by object would make a listing of thousands cost a call each.
struct ListedObject {
  std::string key;
  std::uint64_t size = 0;
};

class ObjectStore {
 public:
  virtual ~ObjectStore() = default;

  // An address for one upload of `key`. With a size, only a PUT whose
  // Content-Length is exactly that is taken; with a content type, only one
  // carrying it. The object stored through it keeps `writer`, so a route can
  // tell later whether the bytes stored now are the ones that writer sent.
  // The address replaces only the version of the object stored when it was
  // made (none: it only creates the object), so once its upload is stored,
  // or another one is, it can change nothing: an address seen by someone
  // else never overwrites what a record names. May throw
  // ObjectStoreUnavailable, as it asks the engine what is stored.
  virtual PresignedPut presign_put(std::string_view key, std::optional<std::uint64_t> size,
                                   std::optional<std::string> content_type,
                                   std::string writer = {}) = 0;
  virtual std::string presign_get(std::string_view key) = 0;
  // The key an address of this store names, when it is signed for `method`
  // and has not expired.
  virtual std::optional<std::string> key_of_url(std::string_view method,
                                                std::string_view url) const = 0;

  virtual std::optional<StoredObject> stat(std::string_view key) const = 0;
  // Objects whose key starts with `prefix`, sorted by key.
  virtual std::vector<ListedObject> list(std::string_view prefix) const = 0;
  // True when the object was there.
  virtual bool remove(std::string_view key) = 0;
  // Removes every object whose key starts with `prefix`; how many went.
  virtual std::size_t delete_prefix(std::string_view prefix) = 0;

  void set_address_lifetimes(AddressLifetimes lifetimes) { lifetimes_ = lifetimes; }
  const AddressLifetimes& address_lifetimes() const { return lifetimes_; }

  // The object's bytes as a file on this machine, for engines that keep one
  // (the recogniser reads audio from a file).
  virtual std::optional<std::filesystem::path> local_file(std::string_view key) const = 0;

 protected:
  AddressLifetimes lifetimes_ = kDefaultAddressLifetimes;
};

}  // namespace localbackend
