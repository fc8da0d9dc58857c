// kafx-viewer: the effects of kafx live in a window.
//
//   kafx-viewer [--input FILE] [--format 32|565|555]
//               [--frames N] [--clock-step MS] [--script FILE] [--save FILE]
//
// Keys: 1 no effect, 2 rotation, 3 z-rotation, 4 bubble, 5 water, 6 bends
// (again: the next bend), d dimmer, Esc or q quit. The light follows the
// pointer; a click drops a droplet. The title shows the frame time.
//
// The frame is painted by the library's painters straight into an SDL
// surface's pixels, wrapped as a KaSurface (no copy): the window's own
// surface when its pixel format is one kafx has, else (or with --format) an
// SDL surface of the format asked, blitted to the window.
//
// For tests and replays: --frames stops after N frames, --clock-step makes
// the tick count advance by MS per frame from a fixed start, --script plays
// input from a file (lines "FRAME key NAME", "FRAME move X Y", "FRAME click X
// Y"; events of frame k are handled before frame k is painted) and --save
// writes the last frame as a 24-bit BMP file. Run it headless with
// SDL_VIDEODRIVER=dummy.

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "input_image.h"
#include "scene.h"
#include "test_image.h"

namespace {

struct Options {
  std::string input;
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
               "usage: kafx-viewer [--input FILE] [--format 32|565|555] [--frames N] [--clock-step MS]\n"
               "                   [--script FILE] [--save FILE]\n");
  return to == stdout ? 0 : 2;
}

bool ParseNumber(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value >= 0;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    long number = 0;
    if (arg == "--input" && hasValue) {
      o.input = argv[++i];
    } else if (arg == "--script" && hasValue) {
      o.script = argv[++i];
    } else if (arg == "--save" && hasValue) {
      o.save = argv[++i];
    } else if (arg == "--format" && hasValue && ParseNumber(argv[i + 1], number) &&
               (number == 32 || number == 565 || number == 555)) {
      o.format = int(number);
      ++i;
    } else if (arg == "--frames" && hasValue && ParseNumber(argv[i + 1], number)) {
      o.frames = number;
      ++i;
    } else if (arg == "--clock-step" && hasValue && ParseNumber(argv[i + 1], number)) {
      o.clockStep = number;
      ++i;
    } else {
      std::fprintf(stderr, "kafx-viewer: unexpected argument \"%s\"\n", arg.c_str());
      return false;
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

// The kafx format of an SDL pixel format, or false when kafx has none.
bool FormatOf(Uint32 sdlFormat, KaSurface::FORMAT& format) {
  switch (sdlFormat) {
    case SDL_PIXELFORMAT_XRGB8888:  // 0x00RRGGBB words, as RGB_32
    case SDL_PIXELFORMAT_ARGB8888:  // the same, the top byte unused by a window
      format = KaSurface::RGB_32;
      return true;
    case SDL_PIXELFORMAT_RGB565:
      format = KaSurface::RGB_565;
      return true;
    case SDL_PIXELFORMAT_XRGB1555:
      format = KaSurface::RGB_555;
      return true;
    default:
      return false;
  }
}

// The SDL format for --format (565, 555, else 32 bits), or for a kafx format.
Uint32 SdlFormatOf(int bits) {
  switch (bits) {
    case 565: return SDL_PIXELFORMAT_RGB565;
    case 555: return SDL_PIXELFORMAT_XRGB1555;
    default: return SDL_PIXELFORMAT_XRGB8888;
  }
}

Uint32 SdlFormatOf(KaSurface::FORMAT format) {
  return SdlFormatOf(format == KaSurface::RGB_565 ? 565 : format == KaSurface::RGB_555 ? 555 : 32);
}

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

// Returns true to go on, false to quit.
bool Handle(const SDL_Event& e, Scene& scene) {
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
      scene.MovePointer(CPoint(e.motion.x, e.motion.y));
      return true;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT) scene.Click(CPoint(e.button.x, e.button.y));
      return true;
    default:
      return true;
  }
}

int Run(const Options& options) {
  KaSurface picture;
  std::string error;
  if (options.input.empty()) {
    kafx_examples::MakeTestImage(picture, viewer::kWidth, viewer::kHeight);
  } else if (!kafx_examples::LoadInputImage(options.input, CSize(1024, 768), picture, error)) {
    std::fprintf(stderr, "kafx-viewer: %s: %s\n", options.input.c_str(), error.c_str());
    return 1;
  }
  std::vector<ScriptEvent> script;
  if (!options.script.empty() && !ReadScript(options.script, script)) return 1;

  SDL_Window* window = SDL_CreateWindow("kafx viewer", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        picture.Width(), picture.Height(), 0);
  SDL_Surface* screen = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!screen) {
    std::fprintf(stderr, "kafx-viewer: cannot open a window: %s\n", SDL_GetError());
    if (window) SDL_DestroyWindow(window);
    return 1;
  }

  // Paint into the window's own pixels when kafx has their format (and the
  // window has the picture's size); else into a surface of our own, blitted.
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
    SDL_Event e;
    while (running && SDL_PollEvent(&e)) running = Handle(e, scene);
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
    if (own) SDL_BlitSurface(own, nullptr, screen, nullptr);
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

  if (status == 0 && !options.save.empty() && !frame.IsEmpty() &&
      !kafx_examples::WriteBmp24(options.save, frame, error)) {
    std::fprintf(stderr, "kafx-viewer: %s\n", error.c_str());
    status = 1;
  }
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
  if (options.clockStep >= 0) KaSetTickSource(&ReadFixedClock);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "kafx-viewer: cannot start SDL: %s\n", SDL_GetError());
    return 1;
  }
  if (options.script.empty() && options.frames == 0) {
    std::printf("keys: 1 no effect, 2 rotation, 3 z-rotation, 4 bubble, 5 water, 6 bends (again: next),\n"
                "      d dimmer, Esc or q quit; the light follows the pointer, a click drops a droplet\n");
  }
  const int status = Run(options);
  SDL_Quit();
  KaSetTickSource(nullptr);
  return status;
}
