// The corpus replay the test suite runs: `<program> <target> <inputs...>`.
// Every file under the folders (or the files) named goes once through the
// target, in name order. Mutation happens only in scripts/fuzz; this only shows that every
// seed and every input that once failed still passes.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/replay_targets.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const tv::fuzz::ReplayTarget* target = tv::fuzz::kReplayTargets;
  while (target->name && (argc < 2 || std::string_view(target->name) != argv[1])) ++target;
  if (!target->name) {
    std::fprintf(stderr, "usage: %s TARGET INPUTS...; TARGET is one of:\n", argv[0]);
    for (const auto* t = tv::fuzz::kReplayTargets; t->name; ++t) std::fprintf(stderr, "  %s\n", t->name);
    return 2;
  }
  std::vector<fs::path> inputs;
  for (int i = 2; i < argc; ++i) {
    const fs::path arg = argv[i];
    if (fs::is_directory(arg)) {
      for (const auto& e : fs::recursive_directory_iterator(arg))
        if (e.is_regular_file()) inputs.push_back(e.path());
    } else {
      inputs.push_back(arg);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "no corpus inputs found\n");
    return 1;
  }
  for (const auto& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name goes out first: a crash then says which input caused it.
    std::fprintf(stderr, "replay %s\n", path.filename().c_str());
    target->one_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("%zu corpus inputs replayed\n", inputs.size());
  return 0;
}
