// kafx-viewer: the effects of kafx live in a window.
//
//   kafx-viewer [--input FILE] [--size WxH] [--format 32|565|555]
//               [--frames N] [--clock-step MS] [--script FILE] [--save FILE]
//
// Keys: 1 no effect, 2 rotation, 3 z-rotation, 4 bubble, 5 water, 6 bends
// (again: the next bend), d dimmer, Esc or q quit. The light follows the
// pointer; a click drops a droplet. The title shows the frame time.
//
// The scene has the picture's size (320 x 240 for the test image; an --input
// file's, reduced to fit 1024 x 768). It is painted by the library's painters
// straight into an SDL surface's pixels, wrapped as a KaSurface (no copy):
// the window's own surface when it has the scene's size and a pixel format
// kafx has, else (or with --format) an SDL surface of the format asked,
// scaled into the window. The window (--size, 800 x 600 by default) can be
// resized; the scene keeps its aspect ratio inside it.
//
// For tests and replays: --frames stops after N frames, --clock-step makes
// the tick count advance by MS per frame from a fixed start, --script plays
// input from a file (see --help) and --save writes the last frame, at the
// scene's size, as a PNG file (a name ending in .png) or a 24-bit BMP file.
// Run it headless with SDL_VIDEODRIVER=dummy.

#include <SDL.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input_image.h"
#include "kafx_sdl.h"
#include "scene.h"
#include "test_image.h"

namespace {

// The window's size when --size is not given.
constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;

struct Options {
  std::string input;
  int windowWidth = kWindowWidth;
  int windowHeight = kWindowHeight;
  std::string script;
  std::string save;
  int format = 0;  // 0: the window's own, else 32, 565 or 555
  long frames = 0;  // 0: until the window closes
  long clockStep = -1;  // -1: the wall clock
};

struct ScriptEvent {
  long frame;
  SDL_Event event;
};

DWORD g_fixedNow = viewer::kClockStart;
DWORD ReadFixedClock() { return g_fixedNow; }

int Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: kafx-viewer [--input FILE] [--size WxH] [--format 32|565|555] [--frames N]\n"
               "                   [--clock-step MS] [--script FILE] [--save FILE]\n");
  if (to != stdout) {
    std::fprintf(to, "kafx-viewer --help explains each option\n");
    return 2;
  }
  std::fprintf(to,
               "\n"
               "  --input FILE     the picture to show: a BMP, PNG or JPEG file (reduced to fit 1024 x 768);\n"
               "                   without it, a test image of 320 x 240\n"
               "  --size WxH       the window's size, 800x600 by default; the window can also be resized\n"
               "  --format F       paint into a surface of 32-bit, 5-6-5 or 5-5-5 pixels (565, 555), scaled\n"
               "                   into the window; by default the window's own format where kafx has it\n"
               "  --frames N       stop after N frames (0, the default: until the window is closed)\n"
               "  --clock-step MS  a fixed clock: frame k reads the tick count as if MS ms passed per frame\n"
               "  --script FILE    play input from FILE, one event a line, before the frame it names is\n"
               "                   painted (frames count from 0; coordinates are the picture's pixels;\n"
               "                   lines starting with # are comments):\n"
               "                     FRAME key NAME    a key press, NAME as SDL names keys: 1 to 6, d, q\n"
               "                     FRAME move X Y    the pointer moves (the light follows it)\n"
               "                     FRAME click X Y   a left click (a droplet falls there)\n"
               "                   for example \"0 key 4\" shows the bubble from the first frame\n"
               "  --save FILE      write the last frame at the picture's size: PNG for a name ending in\n"
               "                   .png, else a 24-bit BMP\n"
               "\n"
               "keys: 1 no effect, 2 rotation, 3 z-rotation, 4 bubble, 5 water, 6 bends (again: next),\n"
               "      d dimmer, Esc or q quit; the light follows the pointer, a click drops a droplet\n");
  return 0;
}

// A whole number of 0 or more.
bool ParseNumber(const char* text, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value >= 0 && errno == 0;
}

// WIDTHxHEIGHT, each side 16 to 16384.
bool ParseSize(const char* text, int& width, int& height) {
  long w = 0, h = 0;
  const char* x = std::strchr(text, 'x');
  if (!x) return false;
  const std::string first(text, x);
  if (!ParseNumber(first.c_str(), w) || !ParseNumber(x + 1, h)) return false;
  if (w < 16 || h < 16 || w > 16384 || h > 16384) return false;
  width = int(w);
  height = int(h);
  return true;
}

// Each error names the option and the value that is wrong.
bool ParseOptions(int argc, char** argv, Options& o) {
  const auto bad = [](const std::string& option, const char* value, const char* why) {
    std::fprintf(stderr, "kafx-viewer: %s %s: %s\n", option.c_str(), value, why);
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool takesValue = arg == "--input" || arg == "--script" || arg == "--save" || arg == "--format" ||
                            arg == "--frames" || arg == "--clock-step" || arg == "--size";
    if (!takesValue) {
      std::fprintf(stderr, "kafx-viewer: unknown option \"%s\"\n", arg.c_str());
      return false;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "kafx-viewer: %s needs a value\n", arg.c_str());
      return false;
    }
    const char* value = argv[++i];
    long number = 0;
    if (arg == "--input") {
      o.input = value;
    } else if (arg == "--script") {
      o.script = value;
    } else if (arg == "--save") {
      o.save = value;
    } else if (arg == "--format") {
      if (!ParseNumber(value, number) || (number != 32 && number != 565 && number != 555)) {
        return bad(arg, value, "the format is 32, 565 or 555");
      }
      o.format = int(number);
    } else if (arg == "--size") {
      if (!ParseSize(value, o.windowWidth, o.windowHeight)) {
        return bad(arg, value, "the size is WIDTHxHEIGHT, each 16 to 16384 (for example 800x600)");
      }
    } else if (!ParseNumber(value, number)) {
      return bad(arg, value, "not a whole number of 0 or more");
    } else if (arg == "--frames") {
      o.frames = number;
    } else {
      o.clockStep = number;
    }
  }
  return true;
}

// Script lines become SDL events, pushed at their frame so that they take
// the same way through the event loop as a person's input.
bool ReadScript(const std::string& path, std::vector<ScriptEvent>& events) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "kafx-viewer: cannot read the script %s\n", path.c_str());
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    ScriptEvent e{};
    std::string what;
    if (!(words >> e.frame >> what)) continue;
    if (what == "key") {
      std::string name;
      words >> name;
      e.event.type = SDL_KEYDOWN;
      e.event.key.keysym.sym = SDL_GetKeyFromName(name.c_str());
      if (e.event.key.keysym.sym == SDLK_UNKNOWN) {
        std::fprintf(stderr, "kafx-viewer: %s:%d: unknown key \"%s\"\n", path.c_str(), number, name.c_str());
        return false;
      }
    } else if (what == "move" && (words >> e.event.motion.x >> e.event.motion.y)) {
      e.event.type = SDL_MOUSEMOTION;
    } else if (what == "click" && (words >> e.event.button.x >> e.event.button.y)) {
      e.event.type = SDL_MOUSEBUTTONDOWN;
      e.event.button.button = SDL_BUTTON_LEFT;
    } else {
      std::fprintf(stderr, "kafx-viewer: %s:%d: cannot read \"%s\"\n", path.c_str(), number, line.c_str());
      return false;
    }
    events.push_back(e);
  }
  return true;
}

// The formats the scene is painted in, of those kafx_sdl.h matches with SDL's.
bool FormatOf(Uint32 sdlFormat, KaSurface::FORMAT& format) {
  KaSurface::FORMAT f;
  if (!KaFormatOfSdl(sdlFormat, f) || (f != KaSurface::RGB_32 && f != KaSurface::RGB_565 && f != KaSurface::RGB_555)) {
    return false;
  }
  format = f;
  return true;
}

// The SDL format for --format (565, 555, else 32 bits), or for a kafx format.
Uint32 SdlFormatOf(int bits) {
  switch (bits) {
    case 565: return SDL_PIXELFORMAT_RGB565;
    case 555: return SDL_PIXELFORMAT_XRGB1555;
    default: return SDL_PIXELFORMAT_XRGB8888;
  }
}

// A window's pixels: the top byte of a 32-bit one means nothing.
Uint32 SdlFormatOf(KaSurface::FORMAT format) { return KaSdlFormatOf(format, false); }

// A surface of the viewer's own in sdlFormat; format receives its kafx
// format. Null, with a message, when it cannot be made.
SDL_Surface* MakeSurface(int width, int height, Uint32 sdlFormat, KaSurface::FORMAT& format) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, SDL_BITSPERPIXEL(sdlFormat), sdlFormat);
  if (!s || !FormatOf(sdlFormat, format)) {
    std::fprintf(stderr, "kafx-viewer: cannot make a surface: %s\n", SDL_GetError());
    if (s) SDL_FreeSurface(s);
    return nullptr;
  }
  return s;
}

// Where the scene shows in a window of the given size: as large as fits,
// its aspect ratio kept, centred.
SDL_Rect Placement(int sceneWidth, int sceneHeight, int windowWidth, int windowHeight) {
  SDL_Rect r;
  if (std::int64_t(windowWidth) * sceneHeight <= std::int64_t(windowHeight) * sceneWidth) {
    r.w = windowWidth;
    r.h = int(std::int64_t(sceneHeight) * windowWidth / sceneWidth);
  } else {
    r.h = windowHeight;
    r.w = int(std::int64_t(sceneWidth) * windowHeight / sceneHeight);
  }
  r.x = (windowWidth - r.w) / 2;
  r.y = (windowHeight - r.h) / 2;
  return r;
}

// A point of the window in the scene's pixels. Scripted events (pushed with
// no window) are in the scene's pixels already.
CPoint ScenePoint(Uint32 windowID, int x, int y, const SDL_Rect& placed, int sceneWidth, int sceneHeight) {
  if (windowID == 0 || placed.w <= 0 || placed.h <= 0) return CPoint(x, y);
  return CPoint(int(std::int64_t(x - placed.x) * sceneWidth / placed.w),
                int(std::int64_t(y - placed.y) * sceneHeight / placed.h));
}

// Returns true to go on, false to quit.
bool Handle(const SDL_Event& e, Scene& scene, const SDL_Rect& placed, int sceneWidth, int sceneHeight) {
  switch (e.type) {
    case SDL_QUIT:
      return false;
    case SDL_KEYDOWN:
      switch (e.key.keysym.sym) {
        case SDLK_ESCAPE:
        case SDLK_q: return false;
        case SDLK_1: scene.SelectMode(viewer::NONE); break;
        case SDLK_2: scene.SelectMode(viewer::ROTATION); break;
        case SDLK_3: scene.SelectMode(viewer::Z_ROTATION); break;
        case SDLK_4: scene.SelectMode(viewer::BUBBLE); break;
        case SDLK_5: scene.SelectMode(viewer::WATER); break;
        case SDLK_6: scene.SelectMode(viewer::BEND); break;
        case SDLK_d: scene.ToggleDimmer(); break;
        default: break;
      }
      return true;
    case SDL_MOUSEMOTION:
      scene.MovePointer(ScenePoint(e.motion.windowID, e.motion.x, e.motion.y, placed, sceneWidth, sceneHeight));
      return true;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT) {
        scene.Click(ScenePoint(e.button.windowID, e.button.x, e.button.y, placed, sceneWidth, sceneHeight));
      }
      return true;
    default:
      return true;
  }
}

// The picture to show: the test image, or the --input file. False, with a
// one-line message, when the file cannot be shown.
bool LoadPicture(const Options& options, KaSurface& picture) {
  if (options.input.empty()) return kafx_examples::MakeTestImage(picture, viewer::kWidth, viewer::kHeight);
  std::string error;
  if (kafx_examples::LoadInputImage(options.input, CSize(1024, 768), picture, error)) return true;
  std::fprintf(stderr, "kafx-viewer: %s: %s\n", options.input.c_str(), error.c_str());
  return false;
}

bool SaveFrame(const std::string& path, const KaSurface& frame) {
  KaImageError error;
  const bool png = path.size() >= 4 && (path.compare(path.size() - 4, 4, ".png") == 0 ||
                                        path.compare(path.size() - 4, 4, ".PNG") == 0);
  if (png ? KaSavePng(path.c_str(), frame, &error) : KaSaveBmp(path.c_str(), frame, &error)) return true;
  std::fprintf(stderr, "kafx-viewer: %s: %s\n", path.c_str(), error.Message);
  return false;
}

int Run(const Options& options, const KaSurface& picture) {
  std::vector<ScriptEvent> script;
  if (!options.script.empty() && !ReadScript(options.script, script)) return 1;

  SDL_Window* window = SDL_CreateWindow("kafx viewer", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        options.windowWidth, options.windowHeight, SDL_WINDOW_RESIZABLE);
  SDL_Surface* screen = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!screen) {
    std::fprintf(stderr, "kafx-viewer: cannot open a window: %s\n", SDL_GetError());
    if (window) SDL_DestroyWindow(window);
    return 1;
  }

  // Paint into the window's own pixels when kafx has their format and the
  // window has the picture's size; else into a surface of our own, scaled
  // into the window.
  auto suits = [&](SDL_Surface* s, KaSurface::FORMAT& f) {
    return options.format == 0 && s->w == picture.Width() && s->h == picture.Height() &&
           FormatOf(s->format->format, f);
  };
  KaSurface::FORMAT format = KaSurface::RGB_32;
  SDL_Surface* own = nullptr;
  if (!suits(screen, format)) {
    own = MakeSurface(picture.Width(), picture.Height(), SdlFormatOf(options.format), format);
    if (!own) {
      SDL_DestroyWindow(window);
      return 1;
    }
  }

  Scene scene;
  KaSurface frame;
  int status = 0;
  if (!scene.Init(picture, format)) {
    std::fprintf(stderr, "kafx-viewer: out of memory\n");
    status = 1;
  }

  Uint64 lastTitle = SDL_GetPerformanceCounter();
  const double ticksPerMs = double(SDL_GetPerformanceFrequency()) / 1000.0;
  double paintMs = 0.0;
  long titleFrames = 0;
  std::size_t next = 0;
  bool running = status == 0;
  for (long k = 0; running && (options.frames == 0 || k < options.frames); ++k) {
    const Uint64 frameStart = SDL_GetPerformanceCounter();
    if (options.clockStep >= 0) g_fixedNow = viewer::kClockStart + DWORD(k) * DWORD(options.clockStep);
    for (; next < script.size() && script[next].frame <= k; ++next) SDL_PushEvent(&script[next].event);
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    SDL_Rect placed = Placement(picture.Width(), picture.Height(), windowWidth, windowHeight);
    SDL_Event e;
    while (running && SDL_PollEvent(&e)) running = Handle(e, scene, placed, picture.Width(), picture.Height());
    if (!running) break;

    scene.Advance();
    // The window's surface is asked again every frame: SDL may replace it
    // (a resize by the window manager, say); one that no longer suits is
    // painted through a surface of our own in the scene's format.
    screen = SDL_GetWindowSurface(window);
    if (!screen) {
      std::fprintf(stderr, "kafx-viewer: the window has no surface: %s\n", SDL_GetError());
      status = 1;
      break;
    }
    KaSurface::FORMAT current = format;
    if (!own && !(suits(screen, current) && current == format)) {
      own = MakeSurface(picture.Width(), picture.Height(), SdlFormatOf(format), current);
      if (!own) {
        status = 1;
        break;
      }
    }
    SDL_Surface* canvas = own ? own : screen;
    if (SDL_MUSTLOCK(canvas)) SDL_LockSurface(canvas);
    const bool painted = frame.Wrap(canvas->pixels, canvas->w, canvas->h, canvas->pitch, format) && scene.Paint(frame);
    if (SDL_MUSTLOCK(canvas)) SDL_UnlockSurface(canvas);
    if (!painted) {
      std::fprintf(stderr, "kafx-viewer: painting failed\n");
      status = 1;
      break;
    }
    paintMs += double(SDL_GetPerformanceCounter() - frameStart) / ticksPerMs;
    if (own) {
      placed = Placement(picture.Width(), picture.Height(), screen->w, screen->h);
      if (placed.w != screen->w || placed.h != screen->h) SDL_FillRect(screen, nullptr, 0);
      if (placed.w == own->w && placed.h == own->h) {
        SDL_BlitSurface(own, nullptr, screen, &placed);
      } else {
        SDL_BlitScaled(own, nullptr, screen, &placed);
      }
    }
    SDL_UpdateWindowSurface(window);

    ++titleFrames;
    const Uint64 now = SDL_GetPerformanceCounter();
    const double sinceTitle = double(now - lastTitle) / ticksPerMs;
    if (sinceTitle >= 250.0) {
      char title[160];
      std::snprintf(title, sizeof title, "kafx viewer - %s%s - %.2f ms paint, %.1f ms a frame", scene.ModeName(),
                    scene.Dimmed() ? ", dimmed" : "", paintMs / double(titleFrames), sinceTitle / double(titleFrames));
      SDL_SetWindowTitle(window, title);
      lastTitle = now;
      paintMs = 0.0;
      titleFrames = 0;
    }
    // About 60 frames a second by the wall clock; a fixed clock runs flat out.
    if (options.clockStep < 0) {
      const double spent = double(SDL_GetPerformanceCounter() - frameStart) / ticksPerMs;
      if (spent < 16.0) SDL_Delay(Uint32(16.0 - spent));
    }
  }

  if (status == 0 && !options.save.empty() && !frame.IsEmpty() && !SaveFrame(options.save, frame)) status = 1;
  if (own) SDL_FreeSurface(own);
  SDL_DestroyWindow(window);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return Usage(stdout);
  }
  Options options;
  if (!ParseOptions(argc, argv, options)) return Usage(stderr);
  // The picture first: a file that cannot be shown is said in one line,
  // before any window or help.
  KaSurface picture;
  if (!LoadPicture(options, picture)) return 1;
  if (options.clockStep >= 0) KaSetTickSource(&ReadFixedClock);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "kafx-viewer: cannot start SDL: %s\n", SDL_GetError());
    return 1;
  }
  if (options.script.empty() && options.frames == 0) {
    std::printf("keys: 1 no effect, 2 rotation, 3 z-rotation, 4 bubble, 5 water, 6 bends (again: next),\n"
                "      d dimmer, Esc or q quit; the light follows the pointer, a click drops a droplet\n");
  }
  const int status = Run(options, picture);
  SDL_Quit();
  KaSetTickSource(nullptr);
  return status;
}
