#include "fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace kafx_bench {

const std::vector<AreaSize>& AreaSizes() {
  static const std::vector<AreaSize> sizes = {{256, 256}, {1024, 768}, {1920, 1080}};
  return sizes;
}

std::unique_ptr<KaSurface> MakeSurface(int width, int height) {
  auto surface = std::make_unique<KaSurface>();
  if (!surface->Allocate(width, height, KaSurface::RGB_32)) {
    std::fprintf(stderr, "cannot allocate a %dx%d surface\n", width, height);
    std::abort();
  }
  return surface;
}

void FillCoded(KaSurface& surface) {
  for (int y = 0; y < surface.Height(); ++y) {
    std::uint32_t* row = Pixels32(surface, y);
    // Pixel (3, 2) becomes ((2 << 12) | 3) + 1 = 8196, which DecodePixel turns back into (3, 2).
    for (int x = 0; x < surface.Width(); ++x) row[x] = CodedPixel(x, y);
  }
}

void Clear(KaSurface& surface) {
  // Cleared row by row, 4 bytes a pixel, so nothing is assumed about the distance between rows.
  for (int y = 0; y < surface.Height(); ++y) std::memset(surface.Row(y), 0, std::size_t(surface.Width()) * 4);
}

std::vector<CPoint> ListScatter(int n) {
  // A fixed-seed linear congruential generator: the standard distributions
  // are not the same on every library.
  std::uint32_t state = 20140u;
  auto next = [&state](int range) {
    state = state * 1664525u + 1013904223u;
    return int((state >> 8) % std::uint32_t(range));
  };
  std::vector<CPoint> corners;
  for (int i = 0; i < n; ++i) {
    const int x = next(kListWidth - kListSide + 1);
    corners.emplace_back(x, next(kListHeight - kListSide + 1));
  }
  if (n > 1) corners[1] = CPoint(corners[0].x + kListSide / 2, corners[0].y + kListSide / 2);
  return corners;
}

std::string CompareExact(const std::uint32_t* a, std::ptrdiff_t pitchA, const std::uint32_t* b,
                         std::ptrdiff_t pitchB, int width, int height, std::uint32_t mask) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t va = a[y * pitchA + x] & mask, vb = b[y * pitchB + x] & mask;
      if (va != vb) {
        char text[128];
        // The peer's value vb is printed first and kafx's va second, the reverse of the argument
        // order.
        std::snprintf(text, sizeof text, "output differs from kafx's at (%d, %d): 0x%08X, kafx 0x%08X", x, y, vb, va);
        return text;
      }
    }
  }
  return "";
}

std::string Agreement::Describe() const {
  const double total = double(same + near + other);
  char text[160];
  std::snprintf(text, sizeof text, "%.2f%% same source pixel, %.2f%% a neighbour, %.3f%% other", 100.0 * same / total,
                100.0 * near / total, 100.0 * other / total);
  return text;
}

Agreement CompareCoded(const std::uint32_t* a, std::ptrdiff_t pitchA, const std::uint32_t* b, std::ptrdiff_t pitchB,
                       int width, int height, int radius) {
  Agreement result;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Only the colour bits name a pixel: pixman sets the x byte.
      const std::uint32_t va = a[y * pitchA + x] & 0xFFFFFF, vb = b[y * pitchB + x] & 0xFFFFFF;
      int ax, ay, bx, by;
      // Zero does not decode and leaves the coordinates unset, so the test below must check hasA
      // and hasB before it uses them. Two zeros count as the same; a zero against a pixel counts
      // as other.
      const bool hasA = DecodePixel(va, ax, ay), hasB = DecodePixel(vb, bx, by);
      if (va == vb) {
        ++result.same;
      } else if (hasA && hasB && std::abs(ax - bx) <= radius && std::abs(ay - by) <= radius) {
        // With radius 1, picks (10, 5) and (11, 4) are neighbours, while (10, 5) and (12, 5) are
        // not.
        ++result.near;
      } else {
        ++result.other;
      }
    }
  }
  return result;
}

void RegisterMemcpy(const std::string& kase, const std::string& size, std::size_t bytes, std::int64_t pixels) {
  Register(kase, size, "memcpy", [bytes, pixels](benchmark::State& state) {
    // Filling both buffers before the loop touches their pages, so page faults stay out of the
    // timing.
    std::vector<unsigned char> from(bytes, 0x5A), to(bytes, 0);
    for (auto _ : state) {
      std::memcpy(to.data(), from.data(), bytes);
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pixels);
  });
}

long PeakResidentKiB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f)) {
    // atol skips the blanks after the label and stops at the unit.
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
  }
  std::fclose(f);
  return kib;
}

long ChildPeakKiB(const std::string& flag, const std::string& implementation, const std::string& file) {
  char self[4096];
  // readlink adds no terminating zero, so one byte is kept back for it.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = 0;
  // The quotes keep names with spaces, such as "7-png:libpng direct", in one argument.
  const std::string command = "'" + std::string(self) + "' '" + flag + "=" + implementation + "' '" + file + "'";
  std::FILE* child = popen(command.c_str(), "r");
  if (!child) return -1;
  long kib = -1;
  if (std::fscanf(child, "%ld", &kib) != 1) kib = -1;
  // A number already read is dropped when the child reports failure.
  if (pclose(child) != 0) return -1;
  return kib;
}

int PrintPeakRise(const std::function<bool()>& work) {
  // Writing 5 resets the peak to the present size (Linux 4.0 and later).
  if (std::FILE* reset = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", reset);
    std::fclose(reset);
  }
  // Read after the reset. Where the reset is not possible, this is the older peak and only growth
  // beyond it is counted.
  const long before = PeakResidentKiB();
  const bool worked = work();
  const long after = PeakResidentKiB();
  const bool ok = worked && before >= 0 && after >= 0;
  if (ok) std::printf("%ld\n", after - before);
  return ok ? 0 : 1;
}

}  // namespace kafx_bench
