// Moving pictures: the animated effects over the gallery's landscape, one
// frame every 40 ms of the gallery's clock (25 frames a second, as a game
// would show them) unless a caption says otherwise. Each frame starts from
// the still picture (KaBlit into the frame, made once) and has the effect
// painted on it, as a game's frame loop does.

#include <cmath>
#include <vector>

#include "canvas.h"
#include "painting.h"
#include "scene.h"
#include "steps.h"

namespace {

constexpr int kFrameMs = 40;

CRect Whole(const KaSurface& s) { return CRect(0, 0, s.Width(), s.Height()); }

// A frame to paint on, of the picture's size and format. False, with a
// message, when memory ran out.
bool NewFrame(const KaSurface& picture, KaSurface& frame, std::string& error) {
  if (KaConvertSurface(picture, picture.Format(), frame)) return true;
  error = "out of memory";
  return false;
}

// The square of the given side centred on centre.
CRect Square(const CPoint& centre, int side) {
  // The far edges are the near edges plus side, which keeps an odd side exact: side 5 round 10
  // runs from 8 to 13, while 10 + 5 / 2 would stop at 12.
  return CRect(centre.x - side / 2, centre.y - side / 2, centre.x - side / 2 + side, centre.y - side / 2 + side);
}

}  // namespace

void AddRotationMovie(Gallery& gallery, const Pictures& p) {
  gallery.AddMovie(
      "the windmill's sails turn", "movie-sails",
      "The sails are a sprite of their own, kKey (magenta) where they are not, turned about the hub by a "
      "KaRotation aimed at the whole sprite (SetSprite, corners included): 3 degrees clockwise a frame, 25 "
      "times a second, painted from the sprite placed on the frame with COLOR_KEY. Four sails look the same "
      "after a quarter turn, so 30 frames loop without a seam.",
      [&p](WebpMovie& movie, std::string& error) {
        const SceneLayout at(p.scene);
        KaSurface sails, frame;
        if (!MakeSails(sails, at.sailsSide) || !NewFrame(p.landscape, frame, error)) {
          error = "out of memory";
          return false;
        }
        // code: sails
        KaRotation rotation(CRect(0, 0, 1, 1), 0);
        for (int k = 0; k < 30; ++k) {
          CPoint corner;  // where the sprite goes
          if (!rotation.SetSprite(sails.Width(), sails.Height(), at.hub, -3.0 * k, corner) ||
              !KaBlit(p.landscape, Whole(p.landscape), frame, 0, 0) ||
              !PaintSprite(rotation, sails, corner, frame, KaTransformPainter::COLOR_KEY, error, kKey)) {
            return false;
          }
          if (!movie.Add(frame, kFrameMs)) break;
        }
        // end code
        return movie.Error().empty();
      },
      "sails");
}

void AddZRotationMovie(Gallery& gallery, const Pictures& p) {
  gallery.AddMovie(
      "a sign turning about its middle line", "movie-z-rotation",
      "A KaZRotation over the sign, painted from the sign's own surface placed where it stands: "
      "ReCalculate(angle) every frame, 4 degrees further each time, a full turn in 90 frames (3.6 s). Edge-on "
      "at 90 and 270 degrees it vanishes; in between its back shows, mirrored.",
      [&p](WebpMovie& movie, std::string& error) {
        const SceneLayout at(p.scene);
        KaSurface sign, frame;
        if (!MakeSign(sign, at.card.Width(), at.card.Height()) || !NewFrame(p.scene, frame, error)) {
          error = "out of memory";
          return false;
        }
        // code: z-rotation
        // The card where the sign stands; the sign painted from its own surface placed there.
        KaZRotation card(at.card, 0);
        for (int angle = 0; angle < 360; angle += 4) {
          card.ReCalculate(angle);
          if (!KaBlit(p.scene, Whole(p.scene), frame, 0, 0) ||
              !PaintSprite(card, sign, at.card.TopLeft(), frame, KaTransformPainter::COPY, error)) {
            return false;
          }
          if (!movie.Add(frame, kFrameMs)) break;
        }
        // end code
        return movie.Error().empty();
      },
      "z-rotation");
}

void AddBubbleMovie(Gallery& gallery, const Pictures& p) {
  gallery.AddMovie(
      "a bubble gliding over the scene", "movie-bubble",
      "A KaBubble (lens factor 0.5, 150 pixels across) moved each frame by MoveBy to where a KaOrbit has "
      "got to: round an ellipse of 230 by 110 pixels in 3.2 s. Its table is computed once; moving it costs "
      "nothing.",
      [&p](WebpMovie& movie, std::string& error) {
        KaSurface frame;
        if (!NewFrame(p.scene, frame, error)) return false;
        const CPoint centre(p.scene.Width() / 2, p.scene.Height() / 2);
        SetGalleryClock(60000);
        // code: bubble
        KaOrbit orbit(230, 110, 0, centre, 3200, 0);
        KaBubble bubble(Square(orbit.CurrentPosition(), 150), 0.5f);
        orbit.StartMoving(0);
        CPoint at = orbit.CurrentPosition();
        for (int k = 0; k < 3200 / kFrameMs; ++k) {
          const CPoint to = orbit.CurrentPosition();
          bubble.MoveBy(to.x - at.x, to.y - at.y, false);
          at = to;
          if (!KaBlit(p.scene, Whole(p.scene), frame, 0, 0) || !PaintTransform(bubble, p.scene, frame, error)) {
            return false;
          }
          if (!movie.Add(frame, kFrameMs)) break;
          AdvanceGalleryClock(kFrameMs);
        }
        // end code
        return movie.Error().empty();
      },
      "bubble");
}

void AddWaterMovie(Gallery& gallery, const Pictures& p) {
  gallery.AddMovie(
      "ripples on the lake", "movie-water",
      "A KaWater over the lake: every row shifted left by 0 to 3 pixels along a wave 32 rows long. "
      "ShiftPhase is called every frame and moves the wave one row when its 40 ms interval has passed; "
      "32 frames make one whole wave, so the movie loops.",
      [&p](WebpMovie& movie, std::string& error) {
        const SceneLayout at(p.scene);
        KaSurface frame;
        if (!NewFrame(p.scene, frame, error)) return false;
        SetGalleryClock(70000);
        // code: water
        KaWater water(at.lake, 40);
        for (int k = 0; k < 32; ++k) {
          if (!KaBlit(p.scene, Whole(p.scene), frame, 0, 0) || !PaintTransform(water, p.scene, frame, error)) {
            return false;
          }
          if (!movie.Add(frame, kFrameMs)) break;
          AdvanceGalleryClock(kFrameMs);
          water.ShiftPhase();
        }
        // end code
        return movie.Error().empty();
      },
      "water");
}

void AddDropletMovie(Gallery& gallery, const Pictures& p) {
  gallery.AddMovie(
      "a drop falling into the lake", "movie-droplet",
      "A KaDroplet on a square of the lake: its 13 frames, one IncrementPhase every 50 ms, then the calm "
      "water for a second before the next drop.",
      [&p](WebpMovie& movie, std::string& error) {
        const SceneLayout at(p.scene);
        const int side = at.lake.Height();
        KaSurface frame;
        if (!NewFrame(p.scene, frame, error)) return false;
        // code: droplet
        KaDroplet droplet(CRect(at.lake.left + at.lake.Width() * 3 / 5, at.lake.top,
                                at.lake.left + at.lake.Width() * 3 / 5 + side, at.lake.bottom));
        for (int k = 0; k < KaDroplet::kFrameCount; ++k) {
          if (!KaBlit(p.scene, Whole(p.scene), frame, 0, 0) || !PaintTransform(droplet, p.scene, frame, error)) {
            return false;
          }
          if (!movie.Add(frame, k + 1 < KaDroplet::kFrameCount ? 50 : 1000)) break;
          droplet.IncrementPhase();
        }
        // end code
        return movie.Error().empty();
      },
      "droplet");
}

void AddLanternMovie(Gallery& gallery, const Pictures& p) {
  gallery.AddMovie(
      "a lantern moving over the scene at dusk", "movie-lantern",
      "The scene darkened to 40 percent, and a warm KaLightBulb (radius 100, intensity 100) carried along "
      "a KaOrbit of 220 by 120 pixels in 3.2 s. A lit pixel brightens in proportion to its own colour, so the "
      "dusk comes back to day where the lantern passes.",
      [&p](WebpMovie& movie, std::string& error) {
        KaSurface dusk, frame;
        if (!NewFrame(p.scene, dusk, error) || !NewFrame(p.scene, frame, error)) return false;
        Dim(dusk, 40);
        const CPoint centre(p.scene.Width() / 2, p.scene.Height() / 2);
        SetGalleryClock(80000);
        // code: lantern
        KaOrbit orbit(220, 120, 0, centre, 3200, 90);
        KaLightBulb lantern(orbit.CurrentPosition(), 100, 100, 0x0060C0FF);
        orbit.StartMoving(0);
        CPoint at = orbit.CurrentPosition();
        for (int k = 0; k < 3200 / kFrameMs; ++k) {
          const CPoint to = orbit.CurrentPosition();
          lantern.MoveBy(to.x - at.x, to.y - at.y, false);
          at = to;
          if (!KaBlit(dusk, Whole(dusk), frame, 0, 0) || !PaintLight(lantern, frame, error)) return false;
          if (!movie.Add(frame, kFrameMs)) break;
          AdvanceGalleryClock(kFrameMs);
        }
        // end code
        return movie.Error().empty();
      },
      "lantern");
}

void AddDimmerMovie(Gallery& gallery, const Pictures& p) {
  gallery.AddMovie(
      "a light on the dimmer", "movie-dimmer",
      "A white KaLightBulb over the houses at dusk with its dimmer on: DimmerLevel rises from 0 to 150 "
      "percent and falls back, 15 percent every 80 ms (above 100 the light is strengthened).",
      [&p](WebpMovie& movie, std::string& error) {
        const SceneLayout at(p.scene);
        KaSurface dusk, frame;
        if (!NewFrame(p.scene, dusk, error) || !NewFrame(p.scene, frame, error)) return false;
        Dim(dusk, 40);
        // code: dimmer
        KaLightBulb light(at.window, 110, 100, 0x00FFFFFF);
        light.DimmerOn = true;
        for (int k = 0; k < 20; ++k) {
          light.DimmerLevel = k <= 10 ? 15 * k : 15 * (20 - k);
          if (!KaBlit(dusk, Whole(dusk), frame, 0, 0) || !PaintLight(light, frame, error)) return false;
          if (!movie.Add(frame, 80)) break;
        }
        // end code
        return movie.Error().empty();
      },
      "dimmer");
}

void AddSpritesMovie(Gallery& gallery, const Pictures& p) {
  gallery.AddMovie(
      "sprites turning over the landscape, and a lens over one", "movie-sprites",
      "Three sprites of their own, each painted in one call from its surface placed on the frame. A pane of "
      "stained glass with alpha (its glass 150 of 255, its outline fading out) turns 6 degrees a frame, "
      "blended over the landscape with ALPHA_OVER; a gold star on magenta turns the other way with COLOR_KEY. "
      "Both are KaRotations aimed at the whole sprite by SetSprite, so their corners stay whole: the "
      "SDL_RenderCopyEx of kafx. Below, a KaBubble glides to and fro over the sign, magnifying the sign's own "
      "pixels (the sign is its source, placed where it stands); past the sign's edge the landscape shows. 60 "
      "frames, a full turn, looping.",
      [&p](WebpMovie& movie, std::string& error) {
        const int w = p.scene.Width(), h = p.scene.Height();
        KaSurface glass, star, sign, frame;
        if (!MakeGlass(glass, 96, 64) || !MakeStar(star, 72) || !MakeSign(sign, 160, 64) ||
            !NewFrame(p.scene, frame, error)) {
          error = "out of memory";
          return false;
        }
        const CPoint glassAt(w / 5, h / 4), starAt(w * 4 / 5, h * 3 / 10);
        const CRect signRect(w / 2 - 80, h * 5 / 8 - 32, w / 2 + 80, h * 5 / 8 + 32);
        // code: sprites
        KaRotation turnGlass(CRect(0, 0, 1, 1), 0), turnStar(CRect(0, 0, 1, 1), 0);
        KaBubble lens(Square(CPoint(signRect.left, signRect.top + 32), 56), 0.5f);
        for (int k = 0; k < 60; ++k) {
          CPoint glassCorner, starCorner;
          const int lensX = signRect.left + 80 + int(std::lround(100 * std::sin(k * 3.14159265358979 / 30)));
          lens.MoveTo(lensX - 28, lens.Area.top, false);
          if (!turnGlass.SetSprite(glass.Width(), glass.Height(), glassAt, 6.0 * k, glassCorner) ||
              !turnStar.SetSprite(star.Width(), star.Height(), starAt, -6.0 * k, starCorner) ||
              !KaBlit(p.scene, Whole(p.scene), frame, 0, 0) ||
              !PaintSprite(turnGlass, glass, glassCorner, frame, KaTransformPainter::ALPHA_OVER, error) ||
              !PaintSprite(turnStar, star, starCorner, frame, KaTransformPainter::COLOR_KEY, error, kKey) ||
              !KaBlit(sign, Whole(sign), frame, signRect.left, signRect.top) ||
              !PaintSprite(lens, sign, signRect.TopLeft(), frame, KaTransformPainter::COPY, error)) {
            return false;
          }
          if (!movie.Add(frame, kFrameMs)) break;
        }
        // end code
        return movie.Error().empty();
      },
      "sprites");
}
