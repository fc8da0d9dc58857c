// Trajectories: each motion sampled once every 20 ms of the gallery's clock
// and plotted with the drawing primitives: the path as lines between
// successive samples, a small square every 100 ms (close squares: slow),
// green at the start and red at the end.

#include <vector>

#include "canvas.h"
#include "steps.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr DWORD kFrameMs = 20;
constexpr DWORD kPaper = 0x00F4F0EC;
constexpr DWORD kRule = 0x00DCD4D0;
constexpr DWORD kPath = 0x00603020;   // dark blue
constexpr DWORD kMark = 0x00305080;   // brown
constexpr DWORD kStart = 0x0000A000;  // green
constexpr DWORD kEnd = 0x000000D0;    // red

// A plot on a sheet of squared paper, drawn through a device context on the
// picture's own pixels.
class Plot {
 public:
  bool Begin(KaSurface& picture) {
    if (!picture.Allocate(kWidth, kHeight, KaSurface::RGB_32) || !dc_.CreateSurfaceDC(&picture)) return false;
    for (unsigned y = 0; y < unsigned(kHeight); ++y) {
      KaPrimitives::DrawLine(dc_, 0, y, kWidth - 1, y, y % 20 == 0 ? kRule : kPaper);
    }
    for (unsigned x = 0; x < unsigned(kWidth); x += 20) KaPrimitives::DrawLine(dc_, x, 0, x, kHeight - 1, kRule);
    return true;
  }

  // The samples taken at 20 ms steps, in order.
  void Draw(const std::vector<CPoint>& samples) {
    for (std::size_t k = 1; k < samples.size(); ++k) Line(samples[k - 1], samples[k], kPath);
    for (std::size_t k = 0; k < samples.size(); k += 5) Square(samples[k], 2, kMark);
    if (!samples.empty()) {
      // The end first: where a motion comes back to its start (the
      // orbit), the green start stays visible inside the red end.
      Square(samples.back(), 4, kEnd);
      Square(samples.front(), 2, kStart);
    }
  }

 private:
  // Points are clipped to the picture here: the primitives take unsigned
  // coordinates, and a negative one would land far outside.
  static unsigned Clamp(int v, int limit) { return unsigned(v < 0 ? 0 : v >= limit ? limit - 1 : v); }

  void Line(const CPoint& a, const CPoint& b, DWORD color) {
    KaPrimitives::DrawLine(dc_, Clamp(a.x, kWidth), Clamp(a.y, kHeight), Clamp(b.x, kWidth), Clamp(b.y, kHeight), color);
  }

  void Square(const CPoint& c, int half, DWORD color) {
    for (int r = half; r >= 1; --r) {
      KaPrimitives::DrawRectangle(dc_, Clamp(c.x - r, kWidth), Clamp(c.y - r, kHeight), Clamp(c.x + r, kWidth),
                                  Clamp(c.y + r, kHeight), color);
    }
  }

  KaDeviceContext dc_;
};

// Starts trajectory on the gallery's clock and samples it every 20 ms
// while it moves (at most limit samples); answers the samples.
std::vector<CPoint> Sample(KaTrajectory& trajectory, int limit) {
  std::vector<CPoint> samples;
  trajectory.StartMoving(0);
  for (int k = 0; k < limit && trajectory.IsMoving(); ++k) {
    AdvanceGalleryClock(kFrameMs);
    samples.push_back(trajectory.CurrentPosition());
  }
  return samples;
}

bool PlotSamples(const std::vector<CPoint>& samples, KaSurface& out, std::string& error) {
  Plot plot;
  if (!plot.Begin(out)) {
    error = "out of memory";
    return false;
  }
  plot.Draw(samples);
  return true;
}

}  // namespace

void AddTrajectorySteps(Gallery& gallery) {
  gallery.Section("Trajectories (KaStraightLine, KaStraightLineSmooth, KaOrbit, KaBounceDrop)",
                  "Each motion sampled every 20 ms of a clock the gallery drives through KaSetTickSource, and "
                  "plotted with KaPrimitives::DrawLine and DrawRectangle: a small square every 100 ms (close "
                  "squares mean slow), green at the start, red at the end.");
  gallery.Add("straight line", "trajectory-line",
              "KaStraightLine from (20, 170) to (300, 30) in 1000 ms: evenly spaced squares, constant speed.",
              [](KaSurface& out, std::string& error) {
                SetGalleryClock(20000);
                KaStraightLine line(CPoint(20, 170), CPoint(300, 30), 1000);
                return PlotSamples(Sample(line, 200), out, error);
              });
  gallery.Add("straight line smooth", "trajectory-line-smooth",
              "KaStraightLineSmooth over the same line in 1000 ms: fast at the start, slowing evenly to a stop.",
              [](KaSurface& out, std::string& error) {
                SetGalleryClock(30000);
                // The frame-time measurement is shared by every smooth line;
                // start it afresh so the plot does not depend on the past.
                KaStraightLineSmooth::SampleCount = 0;
                KaStraightLineSmooth::SampleTotal = 0;
                KaStraightLineSmooth line(CPoint(20, 170), CPoint(300, 30), 1000);
                return PlotSamples(Sample(line, 200), out, error);
              });
  gallery.Add("orbit", "trajectory-orbit",
              "KaOrbit round an ellipse of radii 130 and 70 turned by 15 degrees, one revolution in 2000 ms: "
              "fastest at the end of the long axis on the focus's side.",
              [](KaSurface& out, std::string& error) {
                SetGalleryClock(40000);
                KaOrbit orbit(130, 70, 15, CPoint(kWidth / 2, kHeight / 2), 2000, 0);
                return PlotSamples(Sample(orbit, 2000 / int(kFrameMs) + 1), out, error);
              });
  gallery.Add("bounce drop", "trajectory-bounce",
              "KaBounceDrop from y = 20 onto a springy floor 150 pixels lower, plotted against time (x: 1 "
              "pixel per 10 ms): falling, bouncing ever lower, at rest when its 3000 ms are over.",
              [](KaSurface& out, std::string& error) {
                SetGalleryClock(50000);
                KaBounceDrop drop(1000, 400, 150, 0.02f, 3000);
                drop.SetPosition(CPoint(0, 20));
                std::vector<CPoint> samples = Sample(drop, 400);
                // The drop moves only vertically; spread its samples over time.
                for (std::size_t k = 0; k < samples.size(); ++k) samples[k].x = 8 + int(k) * 2;
                return PlotSamples(samples, out, error);
              });
}
