/*
 * Opens the object store the options choose and gives it the configured address lifetimes: a
 * FolderStore under the state folder without --objects, else an S3Store, whose settings or opening
 * can fail and hand back their error.
 */
#include "deployment/object_engine.h"

namespace localbackend {

base::Result<ObjectEngine> open_object_engine(const DeploymentOptions& options,
                                              const std::filesystem::path& state_dir,
                                              const std::string& base_url, const Environment& env) {
  ObjectEngine engine;
  if (!options.objects) {
    auto folder = std::make_unique<FolderStore>(state_dir / "objects", base_url);
    // Taken before the move, which empties `folder`; the plain pointer refers to the object that
    // `store` then owns.
    engine.folder = folder.get();
    engine.store = std::move(folder);
    engine.store->set_address_lifetimes(options.address_lifetimes);
    return engine;
  }
  auto settings = s3_settings(*options.objects, env);
  if (!settings) return settings.error();
  auto store = S3Store::open(std::move(*settings), state_dir / "object-downloads");
  if (!store) return store.error();
  engine.store = std::move(*store);
  engine.store->set_address_lifetimes(options.address_lifetimes);
  return engine;
}

}  // namespace localbackend
