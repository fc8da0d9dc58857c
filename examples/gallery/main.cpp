// kafx-gallery: renders every capability of kafx into PNG files and an
// index.html that shows each with a caption.
//
//   kafx-gallery [--input FILE] [--out DIR]
//
// Without --input the pictures are made from a test image generated here
// (gradients, a grid, circles); with it, from a BMP, PNG or JPEG file read
// through the library's own readers. The output goes to DIR (default
// out/gallery). Time is the gallery's own clock, so two runs write the same
// bytes.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "canvas.h"
#include "gallery.h"
#include "input_image.h"
#include "painting.h"
#include "steps.h"
#include "test_image.h"

namespace {

DWORD g_now = 0;
DWORD ReadGalleryClock() { return g_now; }

// The gallery works on images of at most this size; a larger input is
// reduced, so that the pictures and contact sheets stay a sensible size.
constexpr int kMaxInputWidth = 320;
constexpr int kMaxInputHeight = 240;

int Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: kafx-gallery [--input FILE] [--out DIR]\n"
               "  --input FILE  a .bmp, .png, .jpg or .jpe image to show the effects on\n"
               "                (default: a test image made by the gallery)\n"
               "  --out DIR     where the PNG files and index.html go (default: out/gallery)\n");
  return to == stdout ? 0 : 2;
}

}  // namespace

void InstallGalleryClock() { KaSetTickSource(&ReadGalleryClock); }
void SetGalleryClock(DWORD now) { g_now = now; }
void AdvanceGalleryClock(DWORD ms) { g_now += ms; }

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

  KaSurface source;
  CSize fileSize;
  std::string error;
  if (input.empty()) {
    if (!kafx_examples::MakeTestImage(source, 256, 192)) {
      std::fprintf(stderr, "kafx-gallery: cannot make the test image\n");
      return 1;
    }
  } else if (!kafx_examples::LoadInputImage(input, CSize(kMaxInputWidth, kMaxInputHeight), source, error,
                                                   &fileSize)) {
    std::fprintf(stderr, "kafx-gallery: %s: %s\n", input.c_str(), error.c_str());
    return 1;
  }

  std::error_code failure;
  std::filesystem::create_directories(outDir, failure);
  if (failure) {
    std::fprintf(stderr, "kafx-gallery: cannot create %s: %s\n", outDir.c_str(), failure.message().c_str());
    return 1;
  }

  InstallGalleryClock();
  SetGalleryClock(1000);

  Gallery gallery(outDir);
  gallery.SetNoteSource(&TakePaintNote);
  const std::string origin = input.empty() ? "the built-in test image" : input;
  gallery.Section("The source image",
                  input.empty() ? "Made by the gallery: a colour gradient, a grid of 16-pixel cells, circles "
                                  "round the middle, a letter F and four dots."
                                : "Read through the library's own reader for its extension" +
                                      std::string(fileSize == CSize(source.Width(), source.Height()) ? "." : ", reduced to fit the gallery."));
  gallery.Add("source image", "source",
              (input.empty() ? std::string("The built-in test image") : "The image " + input) + ", " +
                  std::to_string(source.Width()) + " x " + std::to_string(source.Height()) + " pixels" +
                  (input.empty() || fileSize == CSize(source.Width(), source.Height())
                       ? std::string(".")
                       : " (the file has " + std::to_string(fileSize.cx) + " x " + std::to_string(fileSize.cy) + ")."),
              [&source](KaSurface& out, std::string&) { return CopySurface(source, out); });
  AddTransformSteps(gallery, source);
  AddLightingSteps(gallery, source);
  AddTrajectorySteps(gallery);
  AddToolSteps(gallery, source);
  AddBitmapSteps(gallery, source, outDir + "/source.bmp");

  const int failed = gallery.Run("kafx gallery",
                                 "Every effect of kafx applied to " + origin +
                                     ". Pictures are painted through the library's painter; grey pixels "
                                     "are those an effect gives no source for.");
  KaSetTickSource(nullptr);
  if (failed < 0) return 1;
  const std::filesystem::path index = std::filesystem::absolute(std::filesystem::path(outDir) / "index.html");
  if (failed > 0) std::fprintf(stderr, "kafx-gallery: %d of %d pictures failed\n", failed, gallery.StepCount());
  std::printf("%s\n", index.lexically_normal().c_str());
  return failed > 0 ? 1 : 0;
}
