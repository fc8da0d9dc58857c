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
void RegisterSceneCases();         // 8: a game's frame, moving and still, vs OpenCV
void RegisterListCases();          // 9: lists of many members vs the same painted one by one
void RegisterRotationSweepCases(); // 10: KaRotation at every angle vs pixman
void RegisterThreadsCases();       // 11: painting on 1, 2, 4 and 8 threads vs memcpy and OpenCV
void RegisterConstructThreadsCases();  // 12: construction on 1 and 8 threads
void RegisterLights565Cases();     // 13: eight bulbs on 5-6-5 vs 32-bit and pixman ADD 565
void RegisterLoadCases();          // 14: loading into a surface, saving PNG
void RegisterSmoothCases();        // 15: smooth (bilinear) transforms vs cv::remap, pixman, SDL2_gfx
void RegisterManyStillCases();     // 16: many still effects painted in turn
void RegisterSurfaceCases();       // 17: blit, convert, fill, blend, colour key, stretch vs SDL2 and pixman
void RegisterSpriteCases();        // 17: turned sprites blended over a frame vs pixman and SDL_RenderCopyEx
void RegisterWebCases();           // 18: the playground's scene, WebAssembly under node vs native

// Figures derived from the run, added under the table.
void FinishConstructionCases();
void FinishDecodingCases();
void FinishRotationSweepCases();
void FinishLoadCases();
// The targets of cases 3, 5 and 8 to 16, as ratios from this run.
void FinishTargets();
// The targets of case 17.
void FinishSurfaceTargets();

// The child process of a peak-memory measurement: decodes file once with
// the named implementation and exits.
int RunPeakMemoryChild(const std::string& implementation, const std::string& file);
// The same for one load into a surface (case 14).
int RunLoadPeakMemoryChild(const std::string& implementation, const std::string& file);

}  // namespace kafx_bench
