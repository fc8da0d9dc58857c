// Every harness, run as an ordinary test over the seed corpus and the
// committed regression inputs (fuzz/regressions/<harness>/): the same entry
// points the fuzzers drive, so an input that once failed keeps being tried in
// every build, with or without sanitizers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "seed_corpus.h"

bool FuzzBmpRect(const std::uint8_t* data, std::size_t size);
bool FuzzBmpHeader(const std::uint8_t* data, std::size_t size);
bool FuzzPng(const std::uint8_t* data, std::size_t size);
bool FuzzJpeg(const std::uint8_t* data, std::size_t size);
bool FuzzRgbImage(const std::uint8_t* data, std::size_t size);
bool FuzzPack(const std::uint8_t* data, std::size_t size);
bool FuzzLoad(const std::uint8_t* data, std::size_t size);
bool FuzzScene(const std::uint8_t* data, std::size_t size);
bool FuzzLifetime(const std::uint8_t* data, std::size_t size);
bool FuzzSurface(const std::uint8_t* data, std::size_t size);

namespace {

using Harness = bool (*)(const std::uint8_t*, std::size_t);

Harness HarnessFor(const std::string& name) {
  static const std::map<std::string, Harness> harnesses = {
      {"bmp_rect", FuzzBmpRect}, {"bmp_header", FuzzBmpHeader}, {"png", FuzzPng},
      {"jpeg", FuzzJpeg},        {"rgb_image", FuzzRgbImage},   {"pack", FuzzPack},     {"load", FuzzLoad},
      {"scene", FuzzScene},      {"lifetime", FuzzLifetime},    {"surface", FuzzSurface},
  };
  const auto it = harnesses.find(name);
  return it == harnesses.end() ? nullptr : it->second;
}

// As libFuzzer does, an empty input still comes with a valid pointer.
bool Feed(Harness harness, const std::vector<std::uint8_t>& bytes) {
  static const std::uint8_t kNothing = 0;
  return harness(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
}

class Replay : public ::testing::TestWithParam<std::string> {};

// The seeds exercise the readers as intended: every well-formed file of a
// kind the reader serves gives data, and no deliberately broken one does.
TEST_P(Replay, SeedCorpus) {
  const Harness harness = HarnessFor(GetParam());
  ASSERT_NE(harness, nullptr);
  int seeds = 0;
  for (const kafx::fuzz::Seed& seed : kafx::fuzz::MakeSeedCorpus()) {
    if (seed.harness != GetParam()) continue;
    ++seeds;
    EXPECT_FALSE(seed.bytes.empty()) << seed.name << " was not encoded";
    EXPECT_EQ(Feed(harness, seed.bytes), seed.accepted) << seed.name;
  }
  EXPECT_GT(seeds, 0);
}

// Inputs that once made a harness fail: each must now run through.
void ReplayFolder(const std::string& name, const std::filesystem::path& root) {
  const Harness harness = HarnessFor(name);
  ASSERT_NE(harness, nullptr);
  namespace fs = std::filesystem;
  const fs::path folder = root / name;
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(file.string());
    std::fprintf(stderr, "%s\n", file.c_str());  // a failed property aborts: this names the input
    Feed(harness, bytes);  // a failed property aborts the program, naming it
  }
  ::testing::Test::RecordProperty("inputs", static_cast<int>(files.size()));
}

void ReplayRegressions(const std::string& name) { ReplayFolder(name, KAFX_FUZZ_REGRESSIONS); }

TEST_P(Replay, Regressions) { ReplayRegressions(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Harnesses, Replay, ::testing::ValuesIn(kafx::fuzz::HarnessNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The harnesses that build scenes from their input need no seeds: any bytes
// make a scene (or a surface operation). Their regressions are replayed.
class ReplayScenes : public ::testing::TestWithParam<std::string> {};

TEST_P(ReplayScenes, Regressions) { ReplayRegressions(GetParam()); }

// Inputs of faults not yet mended (fuzz/findings/<harness>/), run by hand in
// any build: kafx_fuzz_replay --gtest_also_run_disabled_tests
// --gtest_filter='*Findings*'. The first that fails aborts, naming itself.
TEST_P(ReplayScenes, DISABLED_Findings) { ReplayFolder(GetParam(), KAFX_FUZZ_FINDINGS); }

INSTANTIATE_TEST_SUITE_P(Harnesses, ReplayScenes, ::testing::Values("scene", "lifetime", "surface"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
