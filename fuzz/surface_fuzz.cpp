// The surface operations: a source and a target of any formats and small
// sizes (pitches padded or not, or one surface for both, so rectangles
// overlap), rectangles anywhere (small ones near the surfaces, or any 32-bit
// values), every composite and sampling, any alpha, pixels from the rest of
// the input. The fast rows must answer as the per-pixel rule answers and
// leave the same bytes, padding included.

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "kafx/tools/detail/surface_job.h"

namespace {

using kafx::detail::Composite;
using kafx::detail::Sampling;
using kafx::detail::SurfaceJob;

KaSurface::FORMAT Format(std::uint8_t b) { return KaSurface::FORMAT(b % 7); }

// A surface over memory the harness owns: width x height of format with
// pad bytes after each row, filled from the input (zero once it runs out).
struct Memory {
  std::vector<std::uint8_t> bytes;
  KaSurface surface;
};

void Make(Memory& m, kafx::fuzz::InputReader& in, const std::uint8_t*& pixels, std::size_t& left) {
  const KaSurface::FORMAT format = Format(in.Byte());
  const int width = 1 + in.Byte() % 24, height = 1 + in.Byte() % 16, pad = in.Byte() % 5;
  const int pitch = width * KaSurface::BytesPerPixel(format) + pad;
  m.bytes.assign(std::size_t(pitch) * height, 0);
  const std::size_t take = left < m.bytes.size() ? left : m.bytes.size();
  if (take) std::memcpy(m.bytes.data(), pixels, take);
  pixels += take;
  left -= take;
  m.surface.Wrap(m.bytes.data(), width, height, pitch, format);
  if (format == KaSurface::PALETTE_8 && (width & 1)) {
    DWORD palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = DWORD(i * 0x030507u) & 0xFFFFFF;
    m.surface.SetPalette(palette, 256);
  }
}

}  // namespace

bool FuzzSurface(const std::uint8_t* data, std::size_t size) {
  kafx::fuzz::InputReader in(data, size);
  const std::uint8_t mode = in.Byte();
  SurfaceJob job;
  job.from = in.Rect();
  job.to = in.Rect();
  job.clip = in.Rect();
  job.composite = Composite(mode % 4);
  job.sampling = (mode >> 2) & 1 ? Sampling::BILINEAR : Sampling::NEAREST;
  job.opaqueSource = (mode >> 3) & 1;
  job.alpha = (mode >> 4) & 1 ? in.Int32() : in.Byte();
  job.key = DWORD(in.Int32());
  const bool oneSurface = (mode >> 5) & 1;

  Memory source, fast;
  const std::uint8_t* pixels = in.Rest();
  std::size_t left = in.RestSize();
  Make(source, in, pixels, left);
  Make(fast, in, pixels, left);

  // The rule reads a copy of the source taken first; the fast rows the
  // surface itself, which is also the target when oneSurface.
  const Memory& target = oneSurface ? source : fast;
  Memory plain;
  plain.bytes = target.bytes;
  plain.surface.Wrap(plain.bytes.data(), target.surface.Width(), target.surface.Height(), target.surface.Pitch(),
                     target.surface.Format());
  plain.surface.SetPalette(target.surface.Palette(), 256);
  KaSurface* fastTarget = oneSurface ? &source.surface : &fast.surface;
  const KaSurface before = source.surface.Copy();

  job.source = &before;
  job.target = &plain.surface;
  const bool plainAnswer = kafx::detail::RunSurfaceJobPlain(job);
  job.source = &source.surface;
  job.target = fastTarget;
  const bool fastAnswer = kafx::detail::RunSurfaceJob(job);
  KAFX_FUZZ_CHECK(fastAnswer == plainAnswer);
  const std::vector<std::uint8_t>& written = oneSurface ? source.bytes : fast.bytes;
  KAFX_FUZZ_CHECK(written == plain.bytes);
  return fastAnswer;
}

KAFX_FUZZ_ENTRY(FuzzSurface)
