/*
 * Runs one field's generation in the background and keeps the shared map of running fields in
 * step. A start enters a fresh flag before it spawns the job, a cancel raises that flag, and the
 * end of the run removes the entry. The shared flag is thus both the stop signal and the run's
 * identity.
 */
#include "ui/metadata/field_generation.h"

#include <atomic>
#include <memory>
#include <utility>

#include "base/log.h"
#include "reactive/async/blocking.h"
#include "reactive/async/task.h"

namespace tv {

namespace {

rx::Task<void> run_field_generation(std::filesystem::path video, MetadataField field,
                                    CancelFlag flag, rx::Signal<FieldGenerations> generations,
                                    rx::Signal<std::uint64_t> revision,
                                    MetadataServicesPtr services) {
  // The lambda shares ownership of the flag and the services, so both last as long as the job
  // needs them.
  auto job = rx::run_blocking([video, field, flag, services] {
    services->generate_field(video, field, *flag);
  });
  auto joined = co_await job;
  if (!joined.ok())
    base::diag("metadata", "{} job ended without a result: {}", metadata_field_key(field),
               joined.error().message);
  // Only this run's entry: a later run of the field has a flag of its own.
  {
    auto map = generations.write();
    auto it = map->find(std::string(metadata_field_key(field)));
    // Compares the pointers, not the flags' values, as two runs may well hold equal values.
    if (it != map->end() && it->second == flag) map->erase(it);
  }
  revision.set(revision.peek() + 1);
}

}  // namespace

void start_field_regeneration(const std::filesystem::path& video, MetadataField field,
                              rx::Signal<FieldGenerations> generations,
                              rx::Signal<std::uint64_t> revision, MetadataServicesPtr services) {
  const std::string key(metadata_field_key(field));
  if (generations.peek().count(key)) return;
  auto flag = std::make_shared<std::atomic<bool>>(false);
  generations.write()->emplace(key, flag);
  rx::process_scope().spawn(run_field_generation(video, field, std::move(flag),
                                                 std::move(generations), std::move(revision),
                                                 std::move(services)));
}

void cancel_field_generation(MetadataField field, const rx::Signal<FieldGenerations>& generations) {
  auto it = generations.peek().find(std::string(metadata_field_key(field)));
  if (it == generations.peek().end()) return;
  it->second->store(true);
  // Raising the flag changes the atomic behind the pointer, which the signal can't notice. The
  // empty update makes it tell its readers.
  generations.update([](FieldGenerations&) {});
}

std::optional<MetadataField> metadata_field_by_key(std::string_view key) {
  for (MetadataField f : kMetadataFields)
    if (metadata_field_key(f) == key) return f;
  return std::nullopt;
}

}  // namespace tv
