// Trajectories: a ball riding each motion over the landscape, its position
// sampled once a frame (every 40 ms of the gallery's clock). The whole path
// is drawn beforehand with the drawing primitives, from the same samples: a
// line between successive samples, a dot every 200 ms (close dots: slow),
// green at the start and red at the end.

#include <vector>

#include "canvas.h"
#include "scene.h"
#include "steps.h"

namespace {

constexpr int kFrameMs = 40;
constexpr int kHoldMs = 700;  // the last frame stays a while before the loop
constexpr DWORD kPath = 0x00FFFFFF;
constexpr DWORD kShadow = 0x00402818;
constexpr DWORD kMark = 0x0000C0FF;   // amber
constexpr DWORD kStart = 0x0000B000;  // green
constexpr DWORD kEnd = 0x000000D0;    // red

// Points are clipped to the picture here: the primitives take unsigned
// coordinates, and a negative one would land far outside.
unsigned Clamp(int v, int limit) { return unsigned(v < 0 ? 0 : v >= limit ? limit - 1 : v); }

void Square(HDC dc, const KaSurface& s, const CPoint& c, int half, DWORD color) {
  for (int r = half; r >= 1; --r) {
    KaPrimitives::DrawRectangle(dc, Clamp(c.x - r, s.Width()), Clamp(c.y - r, s.Height()), Clamp(c.x + r, s.Width()),
                                Clamp(c.y + r, s.Height()), color);
  }
}

// The path through samples drawn on picture: a light line over a dark one
// a pixel lower, so that it reads on sky and grass alike.
bool DrawPath(KaSurface& picture, const std::vector<CPoint>& samples) {
  KaDeviceContext dc;
  if (!dc.CreateSurfaceDC(&picture)) return false;
  const int w = picture.Width(), h = picture.Height();
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t k = 1; k < samples.size(); ++k) {
      const CPoint a = samples[k - 1], b = samples[k];
      const int dy = pass == 0 ? 1 : 0;
      KaPrimitives::DrawLine(dc, Clamp(a.x, w), Clamp(a.y + dy, h), Clamp(b.x, w), Clamp(b.y + dy, h),
                             pass == 0 ? kShadow : kPath);
    }
  }
  for (std::size_t k = 0; k < samples.size(); k += 5) Square(dc, picture, samples[k], 2, kMark);
  if (!samples.empty()) {
    // The end first: where a motion comes back to its start (the orbit),
    // the green start stays visible inside the red end.
    Square(dc, picture, samples.back(), 5, kEnd);
    Square(dc, picture, samples.front(), 3, kStart);
  }
  return true;
}

// The samples of trajectory, started now on the gallery's clock, one a
// frame while it moves (at most limit).
std::vector<CPoint> Ride(KaTrajectory& trajectory, int limit) {
  std::vector<CPoint> samples;
  // code: ride
  trajectory.StartMoving(0);
  for (int k = 0; k < limit && trajectory.IsMoving(); ++k) {
    AdvanceGalleryClock(kFrameMs);
    samples.push_back(trajectory.CurrentPosition());
  }
  // end code
  return samples;
}

// The movie: the path drawn on the scene, the ball at each sample in turn.
bool Film(const Pictures& p, const std::vector<CPoint>& samples, DWORD ballColor, WebpMovie& movie,
          std::string& error) {
  KaSurface base, ball, frame;
  if (!KaConvertSurface(p.scene, p.scene.Format(), base) || !KaConvertSurface(p.scene, p.scene.Format(), frame) ||
      !DrawPath(base, samples) || !MakeBall(ball, 26, ballColor)) {
    error = "out of memory";
    return false;
  }
  for (std::size_t k = 0; k < samples.size(); ++k) {
    if (!KaBlit(base, CRect(0, 0, base.Width(), base.Height()), frame, 0, 0) ||
        !KaBlitKeyed(ball, CRect(0, 0, ball.Width(), ball.Height()), frame, samples[k].x - ball.Width() / 2,
                     samples[k].y - ball.Height() / 2, kKey)) {
      return false;
    }
    if (!movie.Add(frame, k + 1 < samples.size() ? kFrameMs : kHoldMs)) break;
  }
  if (samples.empty()) error = "the trajectory never moved";
  return !samples.empty() && movie.Error().empty();
}

}  // namespace

void AddTrajectorySteps(Gallery& gallery, const Pictures& p) {
  gallery.Section("Trajectories (KaStraightLine, KaStraightLineSmooth, KaOrbit, KaBounceDrop)",
                  "Positions that move with the clock. Each ball asks its trajectory where it is once a frame "
                  "(CurrentPosition, 25 times a second on a clock the gallery drives through KaSetTickSource). "
                  "Its path is drawn with KaPrimitives::DrawLine and DrawRectangle: an amber dot every 200 ms "
                  "(close dots mean slow), green at the start, red at the end.");
  const int w = p.scene.Width(), h = p.scene.Height();
  gallery.AddMovie("straight line", "trajectory-line",
                   "KaStraightLine from the bottom left to the top right in 2 s: evenly spaced dots, a steady "
                   "speed.",
                   [&p, w, h](WebpMovie& movie, std::string& error) {
                     SetGalleryClock(20000);
                     KaStraightLine line(CPoint(w / 16, h * 5 / 6), CPoint(w * 15 / 16, h / 6), 2000);
                     return Film(p, Ride(line, 100), 0x003030E0, movie, error);
                   },
                   "ride");
  gallery.AddMovie("straight line, slowing down", "trajectory-line-smooth",
                   "KaStraightLineSmooth over the same line in 2 s: fast at the start, slowing evenly to a stop.",
                   [&p, w, h](WebpMovie& movie, std::string& error) {
                     SetGalleryClock(30000);
                     // The frame-time measurement is shared by every smooth
                     // line; start it afresh so the path does not depend on
                     // the past.
                     KaStraightLineSmooth::SampleCount = 0;
                     KaStraightLineSmooth::SampleTotal = 0;
                     KaStraightLineSmooth line(CPoint(w / 16, h * 5 / 6), CPoint(w * 15 / 16, h / 6), 2000);
                     return Film(p, Ride(line, 100), 0x00E07020, movie, error);
                   },
                   "ride");
  gallery.AddMovie("orbit", "trajectory-orbit",
                   "KaOrbit round an ellipse of radii 260 and 150 pixels turned by 15 degrees, once round in "
                   "3 s: fastest at the end of the long axis on the focus's side.",
                   [&p, w, h](WebpMovie& movie, std::string& error) {
                     SetGalleryClock(40000);
                     KaOrbit orbit(w * 260 / kSceneWidth, h * 150 / kSceneHeight, 15, CPoint(w / 2, h / 2), 3000, 0);
                     return Film(p, Ride(orbit, 3000 / kFrameMs + 1), 0x0030C0F0, movie, error);
                   },
                   "ride");
  gallery.AddMovie("bounce drop", "trajectory-bounce",
                   "KaBounceDrop from near the top onto a springy floor 300 pixels lower: falling, bouncing ever "
                   "lower, at rest when its 3 s are over. The drop only moves up and down; here the ball is "
                   "also carried right at a steady 7 pixels a frame, so its path shows.",
                   [&p, w, h](WebpMovie& movie, std::string& error) {
                     SetGalleryClock(50000);
                     KaBounceDrop drop(1000, 400, h * 300 / kSceneHeight, 0.05f, 3000);
                     drop.SetPosition(CPoint(0, h / 8));
                     std::vector<CPoint> samples = Ride(drop, 3000 / kFrameMs + 1);
                     for (std::size_t k = 0; k < samples.size(); ++k) samples[k].x = w / 16 + int(k) * 7 * w / kSceneWidth;
                     return Film(p, samples, 0x0040D040, movie, error);
                   },
                   "ride");
}
