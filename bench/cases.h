#pragma once

// The cases of the benchmark program, each registering its benchmarks.

#include <string>

namespace kafx_bench {

void RegisterLookupCases();        // 1: buffered transforms vs cv::remap
void RegisterRotationCases();      // 2: KaRotation vs pixman and SDL2_gfx
void RegisterQuarterTurnCases();   // 3: quarter turns vs pixman
void RegisterPackingCases();       // 4: PackPixels16/32 vs pixman
void RegisterLightingCases();      // 5: eight light bulbs vs pixman ADD
void RegisterConstructionCases();  // 6: construction cost per megapixel
void RegisterDecodingCases();      // 7: PNG and JPEG decoding
void RegisterLoadCases();          // 14: loading into a surface, saving PNG

// Figures derived from the run, added under the table.
void FinishConstructionCases();
void FinishDecodingCases();
void FinishLoadCases();

// The child process of a peak-memory measurement: decodes file once with
// the named implementation and exits.
int RunPeakMemoryChild(const std::string& implementation, const std::string& file);
// The same for one load into a surface (case 14).
int RunLoadPeakMemoryChild(const std::string& implementation, const std::string& file);

}  // namespace kafx_bench
