// Moving pictures: the animated effects over the gallery's landscape, one
// frame every 40 ms of the gallery's clock (25 frames a second, as a game
// would show them) unless a caption says otherwise. Each frame starts from
// the still picture and has the effect painted on it, as a game's frame loop
// does.

#include <vector>

#include "canvas.h"
#include "painting.h"
#include "scene.h"
#include "steps.h"

namespace {

constexpr int kFrameMs = 40;

// A sprite turned by a transform over its own rectangle: target starts as
// kKey, so whatever the transform gives no source for stays see-through.
bool TurnSprite(KaTransform& transform, const KaSurface& sprite, KaSurface& target, std::string& error) {
  if (target.IsEmpty() && !target.Allocate(sprite.Width(), sprite.Height(), KaSurface::RGB_32)) {
    error = "out of memory";
    return false;
  }
  if (!KaFillRect(target, CRect(0, 0, target.Width(), target.Height()), kKey)) {
    error = "the sprite's ground could not be filled";
    return false;
  }
  return PaintTransform(transform, sprite, target, error);
}

// The square of the given side centred on centre.
CRect Square(const CPoint& centre, int side) {
  return CRect(centre.x - side / 2, centre.y - side / 2, centre.x - side / 2 + side, centre.y - side / 2 + side);
}

}  // namespace

void AddRotationMovie(Gallery& gallery, const Pictures& p) {
  gallery.AddMovie(
      "the windmill's sails turn", "movie-sails",
      "The sails are a sprite of their own, turned by a KaRotation about its middle: Rotate(-3) every frame, "
      "3 degrees clockwise, 25 times a second. Four sails look the same after a quarter turn, so 30 frames "
      "loop without a seam.",
      [&p](WebpMovie& movie, std::string& error) {
        const SceneLayout at(p.scene);
        KaSurface sails, turned, frame;
        if (!MakeSails(sails, at.sailsSide)) {
          error = "out of memory";
          return false;
        }
        // code: sails
        KaRotation rotation(CRect(0, 0, sails.Width(), sails.Height()), 0);
        rotation.CenterAxis();
        for (int k = 0; k < 30; ++k) {
          if (!TurnSprite(rotation, sails, turned, error) || !CopySurface(p.landscape, frame) ||
              !KaBlitKeyed(turned, CRect(0, 0, turned.Width(), turned.Height()), frame,
                           at.hub.x - sails.Width() / 2, at.hub.y - sails.Height() / 2, kKey)) {
            return false;
          }
          if (!movie.Add(frame, kFrameMs)) break;
          rotation.Rotate(-3);
        }
        // end code
        return movie.Error().empty();
      },
      "sails");
}

void AddZRotationMovie(Gallery& gallery, const Pictures& p) {
  gallery.AddMovie(
      "a sign turning about its middle line", "movie-z-rotation",
      "A KaZRotation over the sign: ReCalculate(angle) every frame, 4 degrees further each time, a full turn "
      "in 90 frames (3.6 s). Edge-on at 90 and 270 degrees it vanishes; in between its back shows, mirrored.",
      [&p](WebpMovie& movie, std::string& error) {
        const SceneLayout at(p.scene);
        KaSurface sign, turned, frame;
        if (!MakeSign(sign, at.card.Width(), at.card.Height())) {
          error = "out of memory";
          return false;
        }
        // code: z-rotation
        KaZRotation card(CRect(0, 0, sign.Width(), sign.Height()), 0);
        for (int angle = 0; angle < 360; angle += 4) {
          card.ReCalculate(angle);
          if (!TurnSprite(card, sign, turned, error) || !CopySurface(p.scene, frame) ||
              !KaBlitKeyed(turned, CRect(0, 0, turned.Width(), turned.Height()), frame, at.card.left, at.card.top,
                           kKey)) {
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
          if (!CopySurface(p.scene, frame) || !PaintTransform(bubble, p.scene, frame, error)) return false;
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
        SetGalleryClock(70000);
        // code: water
        KaWater water(at.lake, 40);
        for (int k = 0; k < 32; ++k) {
          if (!CopySurface(p.scene, frame) || !PaintTransform(water, p.scene, frame, error)) return false;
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
        // code: droplet
        KaDroplet droplet(CRect(at.lake.left + at.lake.Width() * 3 / 5, at.lake.top,
                                at.lake.left + at.lake.Width() * 3 / 5 + side, at.lake.bottom));
        for (int k = 0; k < KaDroplet::kFrameCount; ++k) {
          if (!CopySurface(p.scene, frame) || !PaintTransform(droplet, p.scene, frame, error)) return false;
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
        if (!CopySurface(p.scene, dusk)) return false;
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
          if (!CopySurface(dusk, frame) || !PaintLight(lantern, frame, error)) return false;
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
        if (!CopySurface(p.scene, dusk)) return false;
        Dim(dusk, 40);
        // code: dimmer
        KaLightBulb light(at.window, 110, 100, 0x00FFFFFF);
        light.DimmerOn = true;
        for (int k = 0; k < 20; ++k) {
          light.DimmerLevel = k <= 10 ? 15 * k : 15 * (20 - k);
          if (!CopySurface(dusk, frame) || !PaintLight(light, frame, error)) return false;
          if (!movie.Add(frame, 80)) break;
        }
        // end code
        return movie.Error().empty();
      },
      "dimmer");
}
