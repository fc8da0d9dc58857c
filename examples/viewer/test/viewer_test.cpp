// kafx-viewer run headless (SDL's dummy video driver) for a fixed number of
// frames, with a fixed clock and scripted input. Its saved last frame must
// equal the frame computed here for the same scene with the library alone:
// the effects built from scene_setup.h, animated by a FakeClock reading the
// same ticks, painted by KaTransformPainter and KaLightingPainter, the
// sprites filled in directly.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "kafx/kafx.h"
#include "scene_setup.h"
#include "support/fake_clock.h"
#include "test_image.h"

namespace {

using namespace viewer;

std::string TestPath(const std::string& name) { return std::string(KAFX_VIEWER_TEST_DIR) + "/" + name; }

// Runs the viewer with args and answers its exit status.
int RunViewer(const std::string& args) {
  const std::string command = std::string("SDL_VIDEODRIVER=dummy \"") + KAFX_VIEWER + "\" " + args;
  const int status = std::system(command.c_str());
  return status == -1 ? -1 : WEXITSTATUS(status);
}

void WriteScript(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

// The saved frame, read back through the library's BMP reader, as colours.
std::vector<DWORD> ReadFrame(const std::string& path, int width, int height) {
  unsigned size = 0;
  DWORD bits = 0;
  unsigned char* data = ExtractColorData(path.c_str(), CRect(0, 0, width, height), size, bits);
  std::vector<DWORD> colors;
  if (data && bits == 24 && size == unsigned(width * height * 3)) {
    for (unsigned i = 0; i < size; i += 3) colors.push_back(DWORD(data[i + 2]) | DWORD(data[i + 1]) << 8 | DWORD(data[i]) << 16);
  }
  std::free(data);
  return colors;
}

std::vector<DWORD> Colors(const KaSurface& s) {
  std::vector<DWORD> colors;
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) colors.push_back(s.GetColor(x, y));
  }
  return colors;
}

// Equal frames, or a message naming the first differing pixel.
::testing::AssertionResult SameFrame(const std::vector<DWORD>& saved, const KaSurface& expected) {
  const std::vector<DWORD> want = Colors(expected);
  if (saved.size() != want.size()) {
    return ::testing::AssertionFailure() << "saved frame has " << saved.size() << " pixels, expected " << want.size();
  }
  std::size_t differing = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (saved[i] != want[i] && differing++ == 0) first = i;
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  char text[160];
  std::snprintf(text, sizeof text, "%zu pixels differ; first at (%d, %d): saved 0x%06X, expected 0x%06X", differing,
                int(first % expected.Width()), int(first / expected.Width()), saved[first], want[first]);
  return ::testing::AssertionFailure() << text;
}

// The scene as the viewer builds it, step by step, from scene_setup.h.
class ExpectedScene {
 public:
  ExpectedScene(const KaSurface& picture, KaSurface::FORMAT format, FakeClock& clock) : clock_(clock) {
    clock_.Set(kClockStart);
    source_.Allocate(picture.Width(), picture.Height(), format);
    for (int y = 0; y < picture.Height(); ++y) {
      for (int x = 0; x < picture.Width(); ++x) source_.SetColor(x, y, picture.GetColor(x, y));
    }
    KaStraightLineSmooth::SampleCount = 0;
    KaStraightLineSmooth::SampleTotal = 0;
    line_ = std::make_unique<KaStraightLine>(kLineFrom, kLineTo, kLineMs);
    smooth_ = std::make_unique<KaStraightLineSmooth>(kSmoothFrom, kSmoothTo, kLineMs);
    orbit_ = std::make_unique<KaOrbit>(kOrbitRadiusX, kOrbitRadiusY, 0,
                                       CPoint(picture.Width() / 2, picture.Height() / 2), kOrbitPeriod, 0);
    drop_ = std::make_unique<KaBounceDrop>(kDropGravity, kDropStiffness, kDropHeight, kDropDamping, kDropMs);
    drop_->SetPosition(kDropStart);
    line_->StartMoving(0);
    smooth_->StartMoving(0);
    orbit_->StartMoving(0);
    drop_->StartMoving(0);
  }

  const KaSurface& Source() const { return source_; }

  // Frame k's tick count; then the sprites' positions of that frame. The
  // scenarios end before any trajectory does, so none restarts.
  void Frame(int k, DWORD step) {
    clock_.Set(kClockStart + DWORD(k) * step);
    sprites_[0] = line_->CurrentPosition();
    sprites_[1] = smooth_->CurrentPosition();
    sprites_[2] = orbit_->CurrentPosition();
    sprites_[3] = drop_->CurrentPosition();
    ASSERT_TRUE(line_->IsMoving() && smooth_->IsMoving() && drop_->IsMoving()) << "a scenario ran too long";
  }

  // The picture, the transform (or none) cleared and painted, the light,
  // the sprites.
  void Paint(KaTransform* transform, KaLightingEffect& light, KaSurface& frame) {
    ASSERT_TRUE(frame.Allocate(source_.Width(), source_.Height(), source_.Format()));
    for (int y = 0; y < frame.Height(); ++y) {
      for (int x = 0; x < frame.Width(); ++x) frame.SetValue(x, y, source_.GetValue(x, y));
    }
    if (transform) {
      transform->UpdateRegions();
      for (const KaRect& r : transform->Covered) {
        for (int y = r.top; y < r.bottom; ++y) {
          for (int x = r.left; x < r.right; ++x) frame.SetColor(x, y, kBackground);
        }
      }
      KaTransformPainter painter;
      ASSERT_TRUE(painter.Paint(*transform, source_, frame));
    }
    KaLightingPainter lights;
    ASSERT_TRUE(lights.Paint(light, frame));
    for (int k = 0; k < 4; ++k) {
      for (int y = sprites_[k].y - kSpriteHalf; y <= sprites_[k].y + kSpriteHalf; ++y) {
        for (int x = sprites_[k].x - kSpriteHalf; x <= sprites_[k].x + kSpriteHalf; ++x) {
          frame.SetColor(x, y, kSpriteColors[k]);  // ignored outside the frame
        }
      }
    }
  }

 private:
  FakeClock& clock_;
  KaSurface source_;
  std::unique_ptr<KaStraightLine> line_;
  std::unique_ptr<KaStraightLineSmooth> smooth_;
  std::unique_ptr<KaOrbit> orbit_;
  std::unique_ptr<KaBounceDrop> drop_;
  CPoint sprites_[4];
};


// The z-rotation turning by the clock, the light following the pointer and
// a droplet where the pointer clicked, on the window's own 32-bit format.
TEST(ViewerTest, ZRotationDropletAndLightFollowThePointer) {
  const std::string script = TestPath("zrotation.script");
  const std::string saved = TestPath("zrotation.bmp");
  WriteScript(script,
              "# z-rotation, pointer, click\n"
              "0 key 3\n"
              "3 move 200 70\n"
              "5 click 110 150\n"
              "12 move 230 90\n");
  std::remove(saved.c_str());
  ASSERT_EQ(RunViewer("--frames 30 --clock-step 20 --script \"" + script + "\" --save \"" + saved + "\""), 0);

  FakeClock clock;
  KaSurface picture;
  ASSERT_TRUE(kafx_examples::MakeTestImage(picture, kWidth, kHeight));
  ExpectedScene scene(picture, KaSurface::RGB_32, clock);
  for (int k = 0; k < 30; ++k) scene.Frame(k, 20);

  // Frame 29 is 580 ms in: the card at 58 degrees; the droplet, dropped at
  // 100 ms, at frame 480 / 50 = 9.
  const CRect whole(0, 0, kWidth, kHeight);
  KaZRotation card(whole, 0);
  card.ReCalculate(58);
  const int half = kDropletSide / 2;
  KaDroplet droplet(CRect(110 - half, 150 - half, 110 - half + kDropletSide, 150 - half + kDropletSide));
  for (int i = 0; i < 9; ++i) droplet.IncrementPhase();
  KaTransformList list;
  list.Add(&card);
  list.Add(&droplet);
  KaLightBulb bulb(CPoint(230, 90), kBulbRadius, kBulbIntensity, kBulbColor);

  KaSurface expected;
  scene.Paint(&list, bulb, expected);
  EXPECT_TRUE(SameFrame(ReadFrame(saved, kWidth, kHeight), expected));
}

// The second bend and the dimmed light, painted on a 16-bit 5-6-5 surface
// that the viewer blits to its window.
TEST(ViewerTest, BendAndDimmerOn565) {
  const std::string script = TestPath("bend.script");
  const std::string saved = TestPath("bend.bmp");
  WriteScript(script, "0 key 6\n1 key 6\n2 key d\n");
  std::remove(saved.c_str());
  ASSERT_EQ(RunViewer("--format 565 --frames 10 --clock-step 20 --script \"" + script + "\" --save \"" + saved + "\""),
            0);

  FakeClock clock;
  KaSurface picture;
  ASSERT_TRUE(kafx_examples::MakeTestImage(picture, kWidth, kHeight));
  ExpectedScene scene(picture, KaSurface::RGB_565, clock);
  for (int k = 0; k < 10; ++k) scene.Frame(k, 20);

  KaRightAngleBendX bend(CRect(0, 0, kWidth, kHeight), KaRightAngleBend::BOTTOM_LEFT);
  KaLightBulb bulb(CPoint(kWidth / 2, kHeight / 2), kBulbRadius, kBulbIntensity, kBulbColor);
  bulb.DimmerOn = true;
  bulb.DimmerLevel = kDimmedLevel;

  KaSurface expected;
  scene.Paint(&bend, bulb, expected);
  EXPECT_TRUE(SameFrame(ReadFrame(saved, kWidth, kHeight), expected));
}

// A BMP file given with --input sets the window's size; the water ripples
// by the clock, one row every 40 ms.
TEST(ViewerTest, WaterOnAnInputFile) {
  constexpr int kInputWidth = 200;
  constexpr int kInputHeight = 150;
  const std::string input = TestPath("input.bmp");
  const std::string script = TestPath("water.script");
  const std::string saved = TestPath("water.bmp");
  KaSurface picture;
  ASSERT_TRUE(kafx_examples::MakeTestImage(picture, kInputWidth, kInputHeight));
  std::string error;
  ASSERT_TRUE(kafx_examples::WriteBmp24(input, picture, error)) << error;
  WriteScript(script, "0 key 5\n");
  std::remove(saved.c_str());
  ASSERT_EQ(RunViewer("--input \"" + input + "\" --frames 20 --clock-step 30 --script \"" + script + "\" --save \"" +
                      saved + "\""),
            0);

  FakeClock clock;
  ExpectedScene scene(picture, KaSurface::RGB_32, clock);
  // The water is made while frame 0's key is handled, at the start time, and
  // asked to advance once in every frame.
  KaWater water(CRect(0, 0, kInputWidth, kInputHeight), kWaterInterval);
  for (int k = 0; k < 20; ++k) {
    scene.Frame(k, 30);
    water.ShiftPhase();
  }
  KaLightBulb bulb(CPoint(kInputWidth / 2, kInputHeight / 2), kBulbRadius, kBulbIntensity, kBulbColor);

  KaSurface expected;
  scene.Paint(&water, bulb, expected);
  EXPECT_TRUE(SameFrame(ReadFrame(saved, kInputWidth, kInputHeight), expected));
}

// What the viewer prints on stderr for args, and its exit status.
int RunViewerErrors(const std::string& args, std::string& printed) {
  const std::string errors = TestPath("errors.txt");
  const int status = RunViewer(args + " 2> \"" + errors + "\" > /dev/null");
  std::ifstream in(errors);
  printed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return status;
}

// Bad input is refused with an error status and a message that names the
// value at fault, not a crash; a missing input file is one line.
TEST(ViewerTest, RefusesBadArgumentsNamingTheValue) {
  const std::string script = TestPath("bad.script");
  WriteScript(script, "0 key NoSuchKey\n");
  struct Case {
    std::string args;
    std::string named;  // what the message must contain
  };
  const Case cases[] = {
      {"--frames", "--frames needs a value"},
      {"--format 24 --frames 1", "--format 24: the format is 32, 565 or 555"},
      {"--frames abc", "--frames abc: not a whole number"},
      {"--clock-step -5", "--clock-step -5: not a whole number"},
      {"--size 10x", "--size 10x: the size is WIDTHxHEIGHT"},
      {"--size 8x8", "--size 8x8:"},
      {"--bogus", "unknown option \"--bogus\""},
      {"--frames 1 --script \"" + script + "\"", "unknown key \"NoSuchKey\""},
  };
  for (const Case& c : cases) {
    std::string printed;
    EXPECT_NE(RunViewerErrors(c.args, printed), 0) << c.args;
    EXPECT_NE(printed.find(c.named), std::string::npos) << c.args << " printed: " << printed;
  }
  const std::string missing = TestPath("missing.png");
  std::string printed;
  EXPECT_NE(RunViewerErrors("--input \"" + missing + "\"", printed), 0);
  EXPECT_EQ(printed, "kafx-viewer: " + missing + ": not found: the file cannot be opened: " + std::strerror(ENOENT) + "\n");
  const std::string text = TestPath("text.png");
  WriteScript(text, "not a picture\n");
  EXPECT_NE(RunViewerErrors("--input \"" + text + "\"", printed), 0);
  EXPECT_NE(printed.find("not an image"), std::string::npos) << printed;
}

// --help explains every option, the script's lines included.
TEST(ViewerTest, HelpExplainsTheOptions) {
  const std::string out = TestPath("help.txt");
  ASSERT_EQ(RunViewer("--help > \"" + out + "\""), 0);
  std::ifstream in(out);
  const std::string help((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* part : {"--input FILE", "--size WxH", "--script FILE", "FRAME key NAME", "FRAME move X Y",
                           "FRAME click X Y", "--save FILE", "--frames N", "--clock-step MS"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

// The window's size is the viewer's own: the scene (and the saved frame)
// keeps the picture's size, scaled into a window of any size. A PNG is saved
// for a name ending in .png.
TEST(ViewerTest, WindowOfAnySizeKeepsTheScene) {
  const std::string bmp = TestPath("sized.bmp");
  const std::string png = TestPath("sized.png");
  std::remove(bmp.c_str());
  ASSERT_EQ(RunViewer("--size 320x240 --frames 3 --clock-step 20 --save \"" + bmp + "\""), 0);
  for (const char* size : {"1000x500", "97x300"}) {
    std::remove(png.c_str());
    ASSERT_EQ(RunViewer(std::string("--size ") + size + " --frames 3 --clock-step 20 --save \"" + png + "\""), 0);
    KaSurface fromBmp, fromPng;
    ASSERT_TRUE(KaLoadImage(bmp.c_str(), fromBmp));
    ASSERT_TRUE(KaLoadImage(png.c_str(), fromPng));
    ASSERT_EQ(fromPng.Width(), kWidth);
    EXPECT_EQ(Colors(fromPng), Colors(fromBmp)) << size;
  }
}

}  // namespace
