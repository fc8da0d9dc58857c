// Writes the seed corpus: make_seeds FOLDER gives FOLDER/<harness>/<name>
// for every seed. Folders are created as needed; files are overwritten.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "seed_corpus.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path root = argv[1];
  int written = 0;
  for (const kafx::fuzz::Seed& seed : kafx::fuzz::MakeSeedCorpus()) {
    std::error_code error;
    fs::create_directories(root / seed.harness, error);
    std::ofstream out(root / seed.harness / seed.name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", (root / seed.harness / seed.name).c_str());
      return 1;
    }
    ++written;
  }
  std::printf("%d seeds in %s\n", written, root.c_str());
  return 0;
}
