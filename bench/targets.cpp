// The targets of the lighting, scene, list, sweep, quarter-turn, threads,
// smooth and many-still cases, as ratios of this run's figures (best
// Mpixel/s), each marked met or not met, under the table.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cases.h"
#include "harness.h"

namespace kafx_bench {
namespace {

enum Bound { AT_LEAST, AT_MOST };

std::vector<std::string> lines;  // printed under one heading

// One line: the ratio of two figures against its bound; "not measured"
// when one figure is missing (skipped, failed), nothing when both are (the
// cases were filtered out).
void Target(const std::string& label, double numerator, double denominator, Bound bound, double limit) {
  if (numerator <= 0 && denominator <= 0) return;
  char line[240];
  if (numerator <= 0 || denominator <= 0) {
    std::snprintf(line, sizeof line, "  %-80s    -   (%s %.2f)  not measured", label.c_str(),
                  bound == AT_LEAST ? "at least" : "at most", limit);
  } else {
    const double ratio = numerator / denominator;
    const bool met = bound == AT_LEAST ? ratio >= limit : ratio <= limit;
    std::snprintf(line, sizeof line, "  %-80s %5.2f  (%s %.2f)  %s", label.c_str(), ratio,
                  bound == AT_LEAST ? "at least" : "at most", limit, met ? "met" : "NOT MET");
  }
  lines.push_back(line);
}

// A figure of its own (not a ratio) against its bound; nothing when it is
// missing.
void Figure(const std::string& label, double value, Bound bound, double limit) {
  Target(label, value, value > 0 ? 1.0 : -1.0, bound, limit);
}

}  // namespace

void FinishTargets() {
  for (const char* size : {"1920x1080", "3840x2160"}) {
    Target(std::string("8 moving scene, speed kafx / OpenCV, ") + size, Result("8-scene-moving", size, "kafx"),
           Result("8-scene-moving", size, "OpenCV"), AT_LEAST, 1.3);
  }
  for (const char* size : {"1920x1080", "3840x2160"}) {
    Target(std::string("8 kafx, time moving / still, ") + size, Result("8-scene-still", size, "kafx"),
           Result("8-scene-moving", size, "kafx"), AT_MOST, 1.25);
  }
  for (const char* kase : {"9-list-bubbles", "9-list-lights"}) {
    for (const char* n : {"N=25", "N=50", "N=100", "N=200", "N=400"}) {
      Target("9 " + std::string(kase + 2) + ", time list / one by one, " + n, Result(kase, n, "kafx one by one"),
             Result(kase, n, "kafx list"), AT_MOST, 1.5);
    }
  }
  for (const char* kase : {"9-list-bubbles-moving", "9-list-lights-moving"}) {
    for (const char* n : {"N=25", "N=50", "N=100", "N=200", "N=400"}) {
      Target("9 " + std::string(kase + 2) + ", time list / one by one, " + n, Result(kase, n, "kafx one by one"),
             Result(kase, n, "kafx list"), AT_MOST, 1.3);
    }
  }
  Figure("9 UpdateRegions, millions of members a second, N=400", Result("9-list-update", "N=400", "kafx"), AT_LEAST,
         10.0);
  // Members a second: time(400) / (4 x time(100)) is rate(100) / rate(400).
  Target("9 UpdateRegions, time of 400 members / 4 x 100 members", Result("9-list-update", "N=100", "kafx"),
         Result("9-list-update", "N=400", "kafx"), AT_MOST, 2.0);
  // Every row of case 5 with a pixman ADD beside it.
  for (const auto& [kase, size] : Registered("5-")) {
    Target(kase.substr(0, 1) + " " + kase.substr(2) + ", speed kafx / pixman ADD, " + size, Result(kase, size, "kafx"),
           Result(kase, size, "pixman ADD"), AT_LEAST, 1.0);
  }
  // Per angle kafx / pixman: the slowest angle's, and the tenth percentile
  // (nearest rank: the 36th lowest of 360). FinishRotationSweepCases lists
  // the slowest angles.
  struct AngleRatio {
    double ratio, kafx, pixman;
    int angle;
  };
  std::vector<AngleRatio> angles;
  for (int angle = 0; angle < 360; ++angle) {
    const std::string size = "512x512@" + std::to_string(angle);
    const double k = Result("10-rotation-sweep", size, "kafx"), p = Result("10-rotation-sweep", size, "pixman");
    if (k > 0 && p > 0) angles.push_back({k / p, k, p, angle});
  }
  std::sort(angles.begin(), angles.end(), [](const AngleRatio& a, const AngleRatio& b) { return a.ratio < b.ratio; });
  const AngleRatio none{-1, -1, -1, -1};
  const AngleRatio& worst = angles.empty() ? none : angles.front();
  const AngleRatio& tenth = angles.empty() ? none : angles[(angles.size() + 9) / 10 - 1];
  Target("10 rotation sweep, speed kafx / pixman at the worst angle" +
             (worst.angle >= 0 ? " (" + std::to_string(worst.angle) + ")" : std::string()),
         worst.kafx, worst.pixman, AT_LEAST, 1.0);
  Target("10 rotation sweep, kafx / pixman, tenth percentile of " + std::to_string(angles.size()) + " angles" +
             (tenth.angle >= 0 ? " (" + std::to_string(tenth.angle) + ")" : std::string()),
         tenth.kafx, tenth.pixman, AT_LEAST, 1.3);
  Target("3 quarter turn, time per pixel 1024x1024 / 1000x1000",
         Result("3-quarter-turn", "1000x1000", "kafx RotateAndCopy90"),
         Result("3-quarter-turn", "1024x1024", "kafx RotateAndCopy90"), AT_MOST, 1.5);
  {
    // 2048 x 2048 (16 MiB) lies beyond the last-level cache: its time per
    // pixel against 1000 x 1000's, over memcpy's of the same sizes.
    const double k1000 = Result("3-quarter-turn", "1000x1000", "kafx RotateAndCopy90");
    const double k2048 = Result("3-quarter-turn", "2048x2048", "kafx RotateAndCopy90");
    const double m1000 = Result("3-quarter-turn", "1000x1000", "memcpy");
    const double m2048 = Result("3-quarter-turn", "2048x2048", "memcpy");
    const bool all = k1000 > 0 && k2048 > 0 && m1000 > 0 && m2048 > 0;
    char detail[80] = "";
    if (all) std::snprintf(detail, sizeof detail, " (%.2f / %.2f)", k1000 / k2048, m1000 / m2048);
    Target(std::string("3 quarter turn, time a pixel 2048x2048 / 1000x1000 over memcpy's") + detail,
           all ? k1000 / k2048 : (k1000 > 0 || k2048 > 0 ? 1.0 : -1.0), all ? m1000 / m2048 : -1.0, AT_MOST, 1.2);
  }
  // Eight threads where the machine has eight cores; on fewer, 0.6 of the
  // cores there are (the case lifts the one-core pin).
  const unsigned cores = std::thread::hardware_concurrency();
  const double construct = cores >= 8 || cores == 0 ? 5.0 : 0.6 * cores;
  for (const char* effect : {"bubble", "droplet", "bend"}) {
    const std::string kase = std::string("12-construct-") + effect;
    Target("12 " + std::string(effect) + " built, speed 8 threads / 1 thread", Result(kase, "1920x1080", "kafx 8 threads"),
           Result(kase, "1920x1080", "kafx 1 thread"), AT_LEAST, construct);
  }
  Target("13 lights, time on 5-6-5 / on 32-bit", Result("13-lights-565", "1920x1080", "kafx 32-bit"),
         Result("13-lights-565", "1920x1080", "kafx 565"), AT_MOST, 1.5);
  Target("13 lights on 5-6-5, speed kafx / pixman ADD", Result("13-lights-565", "1920x1080", "kafx 565"),
         Result("13-lights-565", "1920x1080", "pixman ADD 565"), AT_LEAST, 1.0);
  // Case 11: 8 threads against one; on fewer than 8 cores, the largest
  // measured count T not above them against one, at least 0.75 T.
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  int most = 8;
  for (int t : {8, 4, 2}) {
    most = t;
    if (t <= online) break;
  }
  const std::string threads = "kafx " + std::to_string(most) + " threads";
  for (const char* work : {"scene", "bubble", "water", "lights"}) {
    const std::string kase = std::string("11-threads-") + work;
    Target("11 " + std::string(work) + ", speed " + std::to_string(most) + " threads / 1 thread",
           Result(kase, "3840x2160", threads), Result(kase, "3840x2160", "kafx 1 thread"), AT_LEAST,
           most >= 8 ? 6.0 : 0.75 * most);
    Target("11 " + std::string(work) + ", speed kafx / OpenCV, 8 threads", Result(kase, "3840x2160", "kafx 8 threads"),
           Result(kase, "3840x2160", "OpenCV 8 threads"), AT_LEAST, 2.0);
  }
  for (const char* kase : {"15-smooth-bubble", "15-smooth-zrotation", "15-smooth-bend", "15-smooth-water",
                           "15-smooth-droplet", "15-smooth-rotation30"}) {
    for (const char* size : {"256x256", "1024x768", "1920x1080"}) {
      Target(std::string("15 ") + (kase + 3) + ", speed kafx / cv::remap linear, " + size,
             Result(kase, size, "kafx smooth"), Result(kase, size, "cv::remap linear"), AT_LEAST, 1.5);
    }
  }
  for (const char* size : {"256x256", "1024x768", "1920x1080"}) {
    Target(std::string("15 smooth-rotation30, speed kafx / pixman bilinear, ") + size,
           Result("15-smooth-rotation30", size, "kafx smooth"), Result("15-smooth-rotation30", size, "pixman bilinear"),
           AT_LEAST, 1.2);
    Target(std::string("15 smooth-rotation30, speed kafx / SDL2_gfx smooth, ") + size,
           Result("15-smooth-rotation30", size, "kafx smooth"), Result("15-smooth-rotation30", size, "SDL2_gfx smooth"),
           AT_LEAST, 2.0);
  }
  Target("15 smooth list, time list / one by one, N=100", Result("15-smooth-list", "N=100", "kafx smooth one by one"),
         Result("15-smooth-list", "N=100", "kafx smooth list"), AT_MOST, 1.5);
  Target("16 many still, time per pixel 50 effects / 4 effects", Result("16-many-still", "4 effects", "kafx"),
         Result("16-many-still", "50 effects", "kafx"), AT_MOST, 1.3);
  Target("18 web scene, speed kafx wasm / kafx native, 640x480", Result("18-web-scene", "640x480", "kafx wasm"),
         Result("18-web-scene", "640x480", "kafx native"), AT_LEAST, 0.5);
  // Case 14: loading against the fastest peer, saving against libpng's
  // defaults at about its file size.
  double fastestPeer = -1;
  for (const char* peer : {"direct", "stb_image", "SDL2_image"}) {
    fastestPeer = std::max(fastestPeer, Result("14-load-png", "1920x1080", peer));
  }
  Target("14 PNG load, speed kafx / the fastest of libpng, stb_image, SDL2_image",
         Result("14-load-png", "1920x1080", "kafx"), fastestPeer, AT_LEAST, 1.2);
  Target("14 PNG save, speed kafx / libpng with its defaults", Result("14-save-png", "1920x1080", "kafx"),
         Result("14-save-png", "1920x1080", "libpng direct"), AT_LEAST, 2.0);
  Target("14 PNG save, file size kafx / libpng", Result("14-save-png-bytes", "1920x1080", "kafx"),
         Result("14-save-png-bytes", "1920x1080", "libpng direct"), AT_MOST, 1.05);
  for (const char* peer : {"direct", "stb_image", "SDL2_image"}) {
    Target(std::string("14 JPEG load, speed kafx / ") + peer, Result("14-load-jpeg", "1920x1080", "kafx"),
           Result("14-load-jpeg", "1920x1080", peer), AT_LEAST, 1.0);
  }
  if (lines.empty()) return;
  Extra("Targets (ratios of this run's figures):");
  for (const std::string& line : lines) Extra(line);
}

}  // namespace kafx_bench
