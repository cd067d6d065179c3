/*
 * Rethrows a stored exception to read its message, with fixed text for non-standard types.
 */
#include "reactive/async/blocking.h"

namespace tv::rx::detail {

std::string describe_exception(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace tv::rx::detail
