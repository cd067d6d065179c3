#pragma once
// The engine the backend's objects live on, as its options choose: the
// folder of its state by default (nothing to start), or an S3 engine.

#include <filesystem>
#include <memory>
#include <string>

#include "base/error.h"
#include "deployment/deployment_options.h"
#include "objects/folder_store.h"
#include "objects/s3_settings.h"

namespace localbackend {

struct ObjectEngine {
  std::unique_ptr<ObjectStore> store;
  FolderStore* folder = nullptr;  // the same store when it is the folder engine
};

// An engine that is refused or cannot be reached gives an error naming the
// setting to look at.
base::Result<ObjectEngine> open_object_engine(const DeploymentOptions& options,
                                              const std::filesystem::path& state_dir,
                                              const std::string& base_url, const Environment& env);

}  // namespace localbackend
