#pragma once

// The seed corpus, made by our own encoders: small BMP, PNG and JPEG files of
// every kind the readers meet, each wrapped in the parameter bytes its
// harness reads first. make_seeds writes them out for the fuzzers; the replay
// test feeds them to the harnesses directly.

#include <cstdint>
#include <string>
#include <vector>

namespace kafx::fuzz {

struct Seed {
  std::string harness;  // bmp_rect, bmp_header, png, jpeg, rgb_image, pack
  std::string name;     // a file name, unique within the harness
  std::vector<std::uint8_t> bytes;
  // The reader must produce data from it (a well-formed file of a kind the
  // reader serves); false for the deliberately broken or refused ones.
  bool accepted;
};

std::vector<Seed> MakeSeedCorpus();

// The harness names, in a fixed order.
const std::vector<std::string>& HarnessNames();

}  // namespace kafx::fuzz
