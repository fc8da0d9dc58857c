#include "harness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <vector>

#include "cases.h"

namespace kafx_bench {
namespace {

// Entries keep the order of registration, which the table and the CSV follow; the figures map is
// sorted by name and could not give it.
struct Entry {
  std::string kase, size, implementation;
};

// With runs at 0 and no error the benchmark did not run, for instance because a filter left it
// out. Once error is set, readers ignore best even if other repetitions succeeded.
struct Figure {
  double best = 0;     // Mpixel/s, best repetition
  int runs = 0;
  std::string error;   // why there is no figure
  std::string label;
};

struct Registry {
  std::vector<Entry> entries;                      // registration order
  std::map<std::string, Figure> figures;           // by benchmark name
  std::vector<std::string> notes;
  std::vector<std::string> extras;
  std::set<std::string> unlisted;                  // cases kept out of the table
  std::string outputDirectory = "build/bench";
  int repetitions = 5;
  double minTime = 0.05;
};

Registry& registry() {
  // Built on first use, so callers do not depend on the order in which static objects are
  // initialised.
  static Registry r;
  return r;
}

// Gives names such as "7-png/1920x1080/kafx". This is also the name registered with Google
// Benchmark, so Collector can file results under it. A case name must not contain a slash, as
// IsUnlisted takes everything before the first one.
std::string Key(const std::string& kase, const std::string& size, const std::string& implementation) {
  return kase + "/" + size + "/" + implementation;
}

// A prefix test, so variants such as "kafx 8 threads" get rows of their own instead of counting as
// peers.
bool IsKafx(const std::string& implementation) { return implementation.compare(0, 4, "kafx") == 0; }

// Whether a benchmark name (case/size/implementation) is of an unlisted case.
bool IsUnlisted(const std::string& name) {
  return registry().unlisted.count(name.substr(0, name.find('/'))) > 0;
}

// Progress on stderr, one line a benchmark; the figures are kept for the
// table. Repetitions are reduced to the best one: on a shared machine a slow
// repetition is another process's doing, not the code's.
class Collector : public benchmark::BenchmarkReporter {
 public:
  // Returning true lets the run go on; false would stop it before the first benchmark.
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With several repetitions the library also reports mean, median and deviation as runs;
      // those must not count as repetitions.
      if (run.run_type != Run::RT_Iteration) continue;
      // function_name is the registered name without the suffixes the library adds for repetitions
      // and minimum time, so it equals Key's result.
      Figure& figure = registry().figures[run.run_name.function_name];
      if (run.error_occurred) {
        figure.error = run.error_message;
        continue;
      }
      // The counter exists only when the benchmark called SetItemsProcessed; without it there is
      // no figure.
      auto it = run.counters.find("items_per_second");
      if (it == run.counters.end()) continue;
      // Items are pixels: 200 decodes a second of 1920 x 1080 are 414,720,000 items, stored as
      // 414.72 Mpixel/s.
      figure.best = std::max(figure.best, double(it->second) / 1e6);
      ++figure.runs;
      if (!run.report_label.empty()) figure.label = run.report_label;
      if (IsUnlisted(run.run_name.function_name)) {
        const std::string kase = run.run_name.function_name.substr(0, run.run_name.function_name.find('/'));
        // insert reports true only the first time, so an unlisted case with many sizes gets one
        // progress line.
        if (announced_.insert(kase).second) std::fprintf(stderr, "  %-44s (summarised under the table)\n", kase.c_str());
        continue;
      }
      // Printed after the last repetition, when best is final.
      if (run.repetition_index + 1 == run.repetitions || run.repetitions <= 1) {
        std::fprintf(stderr, "  %-44s %12.1f Mpixel/s\n", run.run_name.function_name.c_str(), figure.best);
      }
    }
    if (!runs.empty() && runs.back().error_occurred) {
      std::fprintf(stderr, "  %-44s %s\n", runs.back().run_name.function_name.c_str(),
                   runs.back().error_message.c_str());
    }
  }

 private:
  std::set<std::string> announced_;  // unlisted cases already named
};

// Fixed decimals, but three significant digits for a figure too small to
// show two of them that way (members a second of a slow UpdateRegions).
std::string Cell(double v, int precision = 1) {
  char text[32];
  // The limit is 1 for one decimal, 0.1 for two and 0.01 for three. With one decimal, 0.04237
  // gives "0.0424" instead of "0.0", while 12.34 gives "12.3". Zero takes the fixed form.
  if (v > 0 && v < std::pow(10.0, 1 - precision)) {
    std::snprintf(text, sizeof text, "%.3g", v);
  } else {
    std::snprintf(text, sizeof text, "%.*f", precision, v);
  }
  return text;
}

// One table: a row for every kafx implementation and peer of a case and
// size (a row without peer when the case has none), with memcpy beside.
void PrintTable() {
  Registry& r = registry();
  std::vector<std::pair<std::string, std::string>> groups;  // (case, size) in order
  for (const Entry& e : r.entries) {
    auto g = std::make_pair(e.kase, e.size);
    // The search keeps each pair once, in the order first registered, even when its entries are
    // not adjacent.
    if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
  }
  std::printf("\n%-22s %-10s %-24s %8s %-20s %8s %9s %8s %11s\n", "case", "size", "kafx", "Mpx/s", "peer",
              "Mpx/s", "kafx/peer", "memcpy", "kafx/memcpy");
  std::printf("%s\n", std::string(128, '-').c_str());
  for (const auto& [kase, size] : groups) {
    if (r.unlisted.count(kase)) continue;
    std::vector<std::string> kafx, peers;
    bool haveMemcpy = false;
    for (const Entry& e : r.entries) {
      if (e.kase != kase || e.size != size) continue;
      if (IsKafx(e.implementation)) {
        kafx.push_back(e.implementation);
      } else if (e.implementation == "memcpy") {
        haveMemcpy = true;
      } else {
        peers.push_back(e.implementation);
      }
    }
    // Cases filtered out of the run leave no row.
    bool ran = false;
    for (const Entry& e : r.entries) {
      if (e.kase != kase || e.size != size) continue;
      auto it = r.figures.find(Key(kase, size, e.implementation));
      // An error counts as having run, so a failed benchmark still shows a row with "-" in it.
      if (it != r.figures.end() && (it->second.runs > 0 || !it->second.error.empty())) ran = true;
    }
    if (!ran) continue;
    // The lookup inserts an empty figure if there is none, which then reads as not run. The
    // pointer survives later insertions, because std::map does not move its elements.
    const Figure* copy = haveMemcpy ? &r.figures[Key(kase, size, "memcpy")] : nullptr;
    const bool copyOk = copy && copy->error.empty() && copy->runs > 0;
    // A single blank peer makes the inner loop run once, so a case without peers still prints its
    // kafx rows.
    if (peers.empty()) peers.push_back("");
    for (const std::string& k : kafx) {
      const Figure& fk = r.figures[Key(kase, size, k)];
      const bool kOk = fk.error.empty() && fk.runs > 0;
      for (const std::string& p : peers) {
        std::string peerCell = "", ratio = "", kCell = kOk ? Cell(fk.best) : "-";
        if (!p.empty()) {
          const Figure& fp = r.figures[Key(kase, size, p)];
          if (fp.error.empty() && fp.runs > 0) {
            peerCell = Cell(fp.best);
            // Above 1 means kafx is faster: 300 against 200 Mpixel/s gives "1.50". The ratio needs
            // both figures, so it stays blank when either is absent.
            if (kOk) ratio = Cell(fk.best / fp.best, 2);
          } else {
            peerCell = "-";
            if (!fp.error.empty()) ratio = "see below";
          }
        }
        std::printf("%-22s %-10s %-24s %8s %-20s %8s %9s %8s %11s\n", kase.c_str(), size.c_str(), k.c_str(),
                    kCell.c_str(), p.c_str(), peerCell.c_str(), ratio.c_str(),
                    copyOk ? Cell(copy->best).c_str() : "", copyOk && kOk ? Cell(fk.best / copy->best, 3).c_str() : "");
      }
    }
  }
  // Errors (unequal output, failures) spelled out once.
  for (const Entry& e : r.entries) {
    // This goes over all entries, so errors of unlisted cases appear too, though they have no row.
    const Figure& f = r.figures[Key(e.kase, e.size, e.implementation)];
    if (!f.error.empty()) std::printf("! %s %s %s: %s\n", e.kase.c_str(), e.size.c_str(), e.implementation.c_str(), f.error.c_str());
  }
  if (!r.extras.empty()) std::printf("\n");
  for (const std::string& line : r.extras) std::printf("%s\n", line.c_str());
  if (!r.notes.empty()) std::printf("\nNotes:\n");
  for (const std::string& line : r.notes) std::printf("- %s\n", line.c_str());
}

void WriteCsv() {
  Registry& r = registry();
  const std::string path = r.outputDirectory + "/results.csv";
  std::ofstream out(path);
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return;
  }
  out << "case,size,implementation,mpixels_per_s\n";
  for (const Entry& e : r.entries) {
    const Figure& f = r.figures[Key(e.kase, e.size, e.implementation)];
    // Benchmarks that failed or did not run get no line, so a missing line is not a zero.
    if (!f.error.empty() || f.runs == 0) continue;
    // Fields are written without quotes, so names must not contain commas.
    out << e.kase << ',' << e.size << ',' << e.implementation << ',' << Cell(f.best, 2) << '\n';
  }
  std::printf("\nraw figures: %s\n", path.c_str());
}

void MakeDirectories(const std::string& path) {
  std::string partial;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    // Each slash and the end of the path close one level: "build/bench" creates "build", then
    // "build/bench". The empty part before a leading slash is skipped. mkdir's result is ignored
    // because the directory often exists already; if creation failed, WriteCsv reports that it
    // cannot open its file.
    if (i == path.size() || path[i] == '/') {
      if (!partial.empty()) mkdir(partial.c_str(), 0755);
    }
    if (i < path.size()) partial += path[i];
  }
}

}  // namespace

benchmark::internal::Benchmark* Register(const std::string& kase, const std::string& size,
                                         const std::string& implementation, Body body) {
  Registry& r = registry();
  r.entries.push_back({kase, size, implementation});
  // Repetitions and minimum time are read from the registry now, so changing them later has no
  // effect on this benchmark.
  return benchmark::RegisterBenchmark(Key(kase, size, implementation).c_str(),
                                      [body](benchmark::State& state) { body(state); })
      ->Repetitions(r.repetitions)
      ->MinTime(r.minTime)
      ->Unit(benchmark::kMillisecond);
}

void Unlisted(const std::string& kase) { registry().unlisted.insert(kase); }

int Repetitions() { return registry().repetitions; }

void Note(const std::string& line) {
  auto& notes = registry().notes;
  // Cases may add the same note more than once; it is printed once, at its first place.
  if (std::find(notes.begin(), notes.end(), line) == notes.end()) notes.push_back(line);
}

void Extra(const std::string& line) { registry().extras.push_back(line); }

double Result(const std::string& kase, const std::string& size, const std::string& implementation) {
  // Uses find, so asking for an unknown name adds no empty figure. A figure with an error, or
  // without runs, gives -1, which callers tell apart by testing for a value above 0.
  auto it = registry().figures.find(Key(kase, size, implementation));
  if (it == registry().figures.end() || !it->second.error.empty() || it->second.runs == 0) return -1;
  return it->second.best;
}

std::vector<std::pair<std::string, std::string>> Registered(const std::string& prefix) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const Entry& e : registry().entries) {
    if (e.kase.compare(0, prefix.size(), prefix) != 0) continue;
    auto pair = std::make_pair(e.kase, e.size);
    if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(pair);
  }
  return pairs;
}

const std::string& OutputDirectory() { return registry().outputDirectory; }

void TimeUnlessMismatch(benchmark::State& state, const std::string& mismatch, std::int64_t pixels,
                        const std::function<void()>& step) {
  // The caller has compared the outputs beforehand; a non-empty text is the reason, and it
  // replaces the figure in the table.
  if (!mismatch.empty()) {
    state.SkipWithError(mismatch.c_str());
    return;
  }
  for (auto _ : state) {
    step();
    // Makes the compiler treat memory as read, so it cannot drop the pixels step writes as unused.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * pixels);
}

}  // namespace kafx_bench

// Own flags first (--out=DIR, --reps=N, --min-time=S, --peak-memory=...),
// then Google Benchmark's (--benchmark_filter=REGEX and the others).
int main(int argc, char** argv) {
  using namespace kafx_bench;
  Registry& r = registry();
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strncmp(argv[i], "--out=", 6) == 0) {
      r.outputDirectory = argv[i] + 6;
    } else if (i > 0 && std::strncmp(argv[i], "--reps=", 7) == 0) {
      r.repetitions = std::max(1, std::atoi(argv[i] + 7));
    } else if (i > 0 && std::strncmp(argv[i], "--min-time=", 11) == 0) {
      r.minTime = std::max(0.001, std::atof(argv[i] + 11));
    } else if (i > 0 && std::strncmp(argv[i], "--load-peak-memory=", 19) == 0) {
      return RunLoadPeakMemoryChild(argv[i] + 19, i + 1 < argc ? argv[i + 1] : "");
    } else if (i > 0 && std::strncmp(argv[i], "--peak-memory=", 14) == 0) {
      // A child run measuring one decode's peak memory (case 7).
      return RunPeakMemoryChild(argv[i] + 14, i + 1 < argc ? argv[i + 1] : "");
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = int(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  MakeDirectories(r.outputDirectory);

  RegisterLookupCases();
  RegisterRotationCases();
  RegisterQuarterTurnCases();
  RegisterPackingCases();
  RegisterLightingCases();
  RegisterConstructionCases();
  RegisterDecodingCases();
  RegisterSceneCases();
  RegisterListCases();
  RegisterRotationSweepCases();
  RegisterThreadsCases();
  RegisterConstructThreadsCases();
  RegisterLights565Cases();
  RegisterLoadCases();
  RegisterSmoothCases();
  RegisterManyStillCases();
  RegisterSurfaceCases();
  RegisterSpriteCases();
  RegisterWebCases();

  Note("Mpixel/s: destination pixels per second, the best of " + std::to_string(r.repetitions) +
       " repetitions (a slow repetition on a shared machine is another process's doing); single-threaded");
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  FinishConstructionCases();
  FinishDecodingCases();
  FinishRotationSweepCases();
  FinishLoadCases();
  FinishTargets();
  FinishSurfaceTargets();
  PrintTable();
  WriteCsv();
  benchmark::Shutdown();
  return 0;
}
