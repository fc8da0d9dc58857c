// kafx-gallery: renders every capability of kafx into pictures (PNG),
// moving pictures (animated WebP) and an index.html that shows each with a
// caption and the code that made it.
//
//   kafx-gallery [--input FILE] [--out DIR]
//
// Without --input the moving pictures play over a landscape drawn here and
// the technical views use a test card (gradients, a grid, circles); with it,
// both show a BMP, PNG or JPEG file read through the library's own readers.
// The output goes to DIR (default out/gallery), with montage.png, the
// overview the README shows. Time is the gallery's own clock, so two runs
// write the same bytes.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "canvas.h"
#include "gallery.h"
#include "input_image.h"
#include "painting.h"
#include "scene.h"
#include "steps.h"
#include "test_image.h"

namespace {

// Milliseconds. The value moves only through SetGalleryClock and AdvanceGalleryClock, so how long
// a frame takes to paint has no effect on the animation.
DWORD g_now = 0;
DWORD ReadGalleryClock() { return g_now; }

// The technical views work on images of at most this size, the moving
// pictures on the scene's size; a larger input is reduced to fit.
constexpr int kCardWidth = 320;
constexpr int kCardHeight = 240;

#ifndef KAFX_GALLERY_SOURCE_DIR
// Lets the file compile when the build does not define the source directory.
#define KAFX_GALLERY_SOURCE_DIR ""
#endif

// Returns the exit status for main to pass on: 0 when help was asked for (stdout), 2 when the
// command line was wrong (stderr).
int Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: kafx-gallery [--input FILE] [--out DIR]\n"
               "  --input FILE  a .bmp, .png, .jpg or .jpe image to show the effects on\n"
               "                (default: a test image made by the gallery)\n"
               "  --out DIR     where the PNG files and index.html go (default: out/gallery)\n");
  return to == stdout ? 0 : 2;
}

}  // namespace

// From here on the library reads the time from g_now, until main takes the function out again
// after the run.
void InstallGalleryClock() { KaSetTickSource(&ReadGalleryClock); }
// Movies that depend on time set their own starting moment, so their frames do not depend on what
// ran before them.
void SetGalleryClock(DWORD now) { g_now = now; }
void AdvanceGalleryClock(DWORD ms) { g_now += ms; }

// Six significant digits without trailing zeros: 90 gives "90" and 0.5 gives "0.5". The longest
// such text is well under 32 characters.
std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

int main(int argc, char** argv) {
  std::string input;
  std::string outDir = "out/gallery";
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return Usage(stdout);
    if ((std::strcmp(arg, "--input") == 0 || std::strcmp(arg, "--out") == 0) && i + 1 < argc) {
      (std::strcmp(arg, "--input") == 0 ? input : outDir) = argv[++i];
      continue;
    }
    std::fprintf(stderr, "kafx-gallery: unexpected argument \"%s\"\n", arg);
    return Usage(stderr);
  }

  Pictures pictures;
  CSize fileSize;
  std::string error;
  if (input.empty()) {
    KaSurface sails;
    // code: pictures
    const bool made = kafx_examples::MakeTestImage(pictures.card, kCardWidth, kCardHeight) &&
                      MakeLandscape(pictures.landscape) &&
                      KaConvertSurface(pictures.landscape, KaSurface::RGB_32, pictures.scene);
    const SceneLayout at(pictures.scene);
    if (!made || !MakeSails(sails, at.sailsSide) ||
        !KaBlitKeyed(sails, CRect(0, 0, sails.Width(), sails.Height()), pictures.scene,
                     at.hub.x - sails.Width() / 2, at.hub.y - sails.Height() / 2, kKey)) {
      std::fprintf(stderr, "kafx-gallery: cannot make the pictures\n");
      return 1;
    }
    // end code
  } else if (!kafx_examples::LoadInputImage(input, CSize(kCardWidth, kCardHeight), pictures.card, error, &fileSize) ||
             !kafx_examples::LoadInputImage(input, CSize(kSceneWidth, kSceneHeight), pictures.landscape, error) ||
             !KaConvertSurface(pictures.landscape, pictures.landscape.Format(), pictures.scene)) {
    std::fprintf(stderr, "kafx-gallery: %s: %s\n", input.c_str(), error.empty() ? "out of memory" : error.c_str());
    return 1;
  }
  const KaSurface& source = pictures.card;

  std::error_code failure;
  std::filesystem::create_directories(outDir, failure);
  if (failure) {
    std::fprintf(stderr, "kafx-gallery: cannot create %s: %s\n", outDir.c_str(), failure.message().c_str());
    return 1;
  }

  InstallGalleryClock();
  SetGalleryClock(1000);

  Gallery gallery(outDir, KAFX_GALLERY_SOURCE_DIR);
  gallery.SetNoteSource(&TakePaintNote);
  gallery.Montage("montage",
                  {{"movie-lantern", 20}, {"movie-bubble", 44}, {"movie-dimmer", 10}, {"movie-z-rotation", 30},
                   {"trajectory-bounce", 60}, {"trajectory-orbit", 40}},
                  3, 2);
  gallery.Section("The pictures",
                  input.empty() ? "Both made by the gallery itself. The landscape carries the moving pictures; "
                                  "the test card (a colour gradient, a grid of 16-pixel cells, circles round the "
                                  "middle, a letter F and four dots) shows exactly where each technical view takes "
                                  "its pixels from."
                                : "Read through the library's own reader for its extension" +
                                      std::string(fileSize == CSize(source.Width(), source.Height()) ? "." : ", reduced to fit the gallery."));
  gallery.Add("the landscape", "scene",
              input.empty() ? "Drawn by the gallery, " + std::to_string(kSceneWidth) + " x " +
                                  std::to_string(kSceneHeight) + " pixels: sky, sun, hills, a windmill, houses, a fence "
                                  "and a lake that mirrors them, with fine detail (stone courses, roof tiles, "
                                  "pickets, ripples) where the effects show best."
                            : "The image " + input + " as the moving pictures show it, " +
                                  std::to_string(pictures.scene.Width()) + " x " +
                                  std::to_string(pictures.scene.Height()) + " pixels.",
              [&pictures](KaSurface& out, std::string&) {
                return KaConvertSurface(pictures.scene, pictures.scene.Format(), out);
              },
              input.empty() ? "pictures" : "");
  gallery.Add("the test card", "source",
              (input.empty() ? std::string("The built-in test card") : "The image " + input) + ", " +
                  std::to_string(source.Width()) + " x " + std::to_string(source.Height()) + " pixels" +
                  (input.empty() || fileSize == CSize(source.Width(), source.Height())
                       ? std::string(".")
                       : " (the file has " + std::to_string(fileSize.cx) + " x " + std::to_string(fileSize.cy) + ")."),
              [&source](KaSurface& out, std::string&) { return KaConvertSurface(source, source.Format(), out); },
              input.empty() ? "pictures" : "");
  AddTransformSteps(gallery, pictures);
  AddSmoothSteps(gallery, pictures);
  AddLightingSteps(gallery, pictures);
  AddTrajectorySteps(gallery, pictures);
  AddToolSteps(gallery, source);
  AddBitmapSteps(gallery, source, outDir + "/source.bmp");

  const int failed = gallery.Run(
      "kafx gallery",
      "Every effect of kafx, painted through the library's own painters" +
          std::string(input.empty() ? "" : " on " + input) +
          ". The moving pictures are animated WebP files played at the pace of a game (mostly 25 frames a "
          "second), each frame painted as a game's frame loop would paint it; the still pictures show the "
          "technical details, with grey where an effect gives a pixel no source. Under each picture: what it "
          "shows, the lines of code that made it, and the painters' figures.");
  KaSetTickSource(nullptr);
  if (failed < 0) return 1;
  const std::filesystem::path index = std::filesystem::absolute(std::filesystem::path(outDir) / "index.html");
  if (failed > 0) std::fprintf(stderr, "kafx-gallery: %d of %d pictures failed\n", failed, gallery.StepCount());
  std::printf("%s\n", index.lexically_normal().c_str());
  return failed > 0 ? 1 : 0;
}
