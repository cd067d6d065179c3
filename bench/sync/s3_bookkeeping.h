#pragma once
// (e) of sync_bench, with the objects on an S3 engine: the backend's list of
// a workspace of 10,000 objects and its delete-prefix of 1,000, each against
// the same ListObjectsV2 and DeleteObjects calls made to the engine directly
// from this process, alternated (each first in turn), median of five.

#include <string>

namespace bench {

// `bucket` is the backend's; the engine's settings come from the
// environment the backend was started with.
void s3_bookkeeping(const std::string& backend_url, const std::string& bucket,
                    const std::string& account, const std::string& workspace);

}  // namespace bench
