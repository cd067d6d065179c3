#pragma once
// Pasted pictures live only in memory until they are posted: the page shows
// them through "/pasted/{id}" (Range honoured) rather than through data
// addresses tens of MiB long, which every render's patch and the DOM would
// carry. An id is served only while the picture's holder lives, and names
// bytes in memory, never a file.

#include <memory>
#include <string>

#include "media/assets/media_request.h"

namespace tv {

class PastedPicture {
 public:
  // Serves `bytes` (a picture of the file type `extension`) until the last
  // copy of the returned holder is dropped.
  static std::shared_ptr<const PastedPicture> hold(std::shared_ptr<const std::string> bytes,
                                                   std::string extension);
  ~PastedPicture();
  PastedPicture(const PastedPicture&) = delete;
  PastedPicture& operator=(const PastedPicture&) = delete;

  // "/pasted/{id}", the address the page loads it from.
  const std::string& address() const { return address_; }
  const std::shared_ptr<const std::string>& bytes() const { return bytes_; }

 private:
  PastedPicture(std::string id, std::shared_ptr<const std::string> bytes);
  std::string id_;
  std::string address_;
  std::shared_ptr<const std::string> bytes_;
};

// 404 for an id no holder keeps, or anything that is not an id.
MediaResponse serve_pasted_picture(const MediaRequest& request);

}  // namespace tv
