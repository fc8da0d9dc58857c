#pragma once

// The benchmark program's frame: cases register one benchmark per
// implementation (kafx, each peer, memcpy of the same bytes) and size; after
// the run, main prints one table of destination Mpixel/s and ratios, and
// writes the raw figures to results.csv.
//
// A benchmark's body reports its work with state.SetItemsProcessed(pixels),
// pixels being the destination pixels written, so items per second are
// pixels per second. A body that finds its output unequal to kafx's calls
// state.SkipWithError with the reason; the table then shows the reason
// instead of a figure, so unequal work is never compared.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kafx_bench {

using Body = std::function<void(benchmark::State&)>;

// Implementations whose name starts with "kafx" are kafx's; "memcpy" is the
// copy of the same destination bytes; every other one is a peer. Answers the
// benchmark, so a case of many short runs can shorten its own timing.
benchmark::internal::Benchmark* Register(const std::string& kase, const std::string& size,
                                         const std::string& implementation, Body body);

// A case of too many sizes for the table (an angle sweep): its rows go to
// results.csv only, without progress lines; the case prints its own summary.
void Unlisted(const std::string& kase);

// The number of repetitions each benchmark is run (--reps).
int Repetitions();

// A line printed under the table (a skipped peer, a tolerance, a caveat).
void Note(const std::string& line);

// Times step for pixels destination pixels a run, memory clobbered between
// runs, unless the output check found a mismatch: the case is then skipped
// with that message, so unequal work is never compared.
void TimeUnlessMismatch(benchmark::State& state, const std::string& mismatch, std::int64_t pixels,
                        const std::function<void()>& step);

// A derived figure printed under the table and not written to results.csv
// (peak memory, share of a frame).
void Extra(const std::string& line);

// The best Mpixel/s measured for a benchmark, or a negative value when it
// has none (not run, skipped, failed). For figures derived after the run.
double Result(const std::string& kase, const std::string& size, const std::string& implementation);

// The (case, size) pairs registered, in registration order, of the cases
// whose name starts with prefix (for targets over every size of a case).
std::vector<std::pair<std::string, std::string>> Registered(const std::string& prefix);

// The directory for results.csv and the generated input files.
const std::string& OutputDirectory();

}  // namespace kafx_bench
