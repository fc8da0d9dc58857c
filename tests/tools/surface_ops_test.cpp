// Surface operations: the fast rows against the plain per-pixel rule over
// every pair of formats, every composite and sampling, odd sizes, clipped
// and overlapping rectangles; then the rule itself on pixels worked out by
// hand, and bad input.

#include "kafx/tools/surface_ops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kafx/base/detail/kernels.h"
#include "kafx/base/detail/surface_rows.h"
#include "kafx/tools/detail/surface_job.h"

namespace {

using kafx::detail::Composite;
using kafx::detail::Sampling;
using kafx::detail::SurfaceJob;

const KaSurface::FORMAT kFormats[] = {KaSurface::PALETTE_8, KaSurface::RGB_565, KaSurface::RGB_555,
                                      KaSurface::RGB_16_NO_MASKS, KaSurface::RGB_24, KaSurface::RGB_32,
                                      KaSurface::RGB_32_NO_MASKS};

// Pixels of every kind: random words, with alpha 0 and 255 often (the fast
// blends skip and copy those), and runs of the key's colour.
KaSurface Noise(int width, int height, KaSurface::FORMAT format, std::uint32_t seed, int pitchPad = 0) {
  static std::vector<std::vector<BYTE>> keep;  // the wrapped surfaces' memory
  KaSurface s;
  const int pitch = width * KaSurface::BytesPerPixel(format) + pitchPad;
  keep.emplace_back(std::size_t(pitch) * height);
  s.Wrap(keep.back().data(), width, height, pitch, format);
  std::uint32_t r = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      r = r * 1664525u + 1013904223u;
      DWORD v = r >> 3 ^ r << 7;
      const int kind = (r >> 28) & 7;
      if (kind == 0) v &= 0x00FFFFFF;
      if (kind == 1) v |= 0xFF000000;
      if (kind == 2) v = s.FromColor(0x00FF00FF) | (v & 0xFF000000);
      s.SetValue(x, y, v);
    }
  }
  if (format == KaSurface::PALETTE_8) {
    DWORD palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = DWORD(i * 0x010307u) & 0xFFFFFF;
    s.SetPalette(palette, seed % 2 ? 256 : 0);  // every other one keeps the 3-3-2 palette
  }
  return s;
}

std::string FirstDifference(const KaSurface& a, const KaSurface& b) {
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.GetValue(x, y) != b.GetValue(x, y)) {
        char text[96];
        std::snprintf(text, sizeof text, "first at (%d, %d): fast %08X, plain %08X", x, y, a.GetValue(x, y),
                      b.GetValue(x, y));
        return text;
      }
    }
  }
  return "";
}

struct Case {
  const char* name;
  CRect from, to;
};

// Sizes and places: one to one (odd widths, beyond every edge), stretched
// up and down, by odd ratios, and reaching beyond the source.
const Case kCases[] = {
    {"whole", CRect(0, 0, 23, 11), CRect(0, 0, 23, 11)},
    {"odd inside", CRect(3, 2, 20, 9), CRect(5, 1, 22, 8)},
    {"beyond all edges", CRect(-4, -3, 30, 15), CRect(-6, -1, 28, 17)},
    {"one pixel", CRect(7, 4, 8, 5), CRect(2, 2, 3, 3)},
    {"double", CRect(2, 1, 14, 8), CRect(0, 0, 24, 14)},
    {"up by 7/3", CRect(1, 1, 4, 4), CRect(1, 1, 8, 8)},
    {"down", CRect(0, 0, 23, 11), CRect(3, 2, 13, 7)},
    {"wide and flat", CRect(0, 5, 23, 6), CRect(0, 0, 40, 13)},
    {"stretched beyond", CRect(-5, -2, 27, 14), CRect(-3, 0, 37, 19)},
    {"far away", CRect(0, 0, 23, 11), CRect(1000, 1000, 1023, 1011)},
};

// Every format pair, composite, sampling and case: the fast rows give the
// plain rule's pixels, byte for byte.
TEST(SurfaceOps, FastEqualsPlain) {
  int seed = 0;
  for (KaSurface::FORMAT sf : kFormats) {
    for (KaSurface::FORMAT tf : kFormats) {
      for (Composite composite : {Composite::COPY, Composite::KEY, Composite::BLEND, Composite::BLEND_PREMULTIPLIED}) {
        for (Sampling sampling : {Sampling::NEAREST, Sampling::BILINEAR}) {
          for (const Case& c : kCases) {
            ++seed;
            const KaSurface source = Noise(23, 11, sf, seed, seed % 3);
            KaSurface fast = Noise(29, 17, tf, seed + 7777, seed % 2 * 4);
            KaSurface plain = fast.Copy();
            SurfaceJob job;
            job.source = &source;
            job.from = c.from;
            job.to = c.to;
            job.clip = CRect(1, 0, 28, 16);
            job.composite = composite;
            job.sampling = sampling;
            job.key = 0x00FF00FF;
            job.alpha = seed % 4 == 0 ? 255 : seed % 251;
            job.opaqueSource = seed % 5 == 0;
            job.target = &fast;
            ASSERT_TRUE(kafx::detail::RunSurfaceJob(job));
            job.target = &plain;
            ASSERT_TRUE(kafx::detail::RunSurfaceJobPlain(job));
            ASSERT_EQ(FirstDifference(fast, plain), "")
                << "formats " << sf << " -> " << tf << ", composite " << int(composite) << ", sampling "
                << int(sampling) << ", " << c.name << ", alpha " << job.alpha;
          }
        }
      }
    }
  }
}

// Whole surfaces of rows back to back, which the fast rows take as one long
// row.
TEST(SurfaceOps, WholeSurfacesAsOneRow) {
  int seed = 5000;
  for (KaSurface::FORMAT sf : kFormats) {
    for (KaSurface::FORMAT tf : kFormats) {
      for (Composite composite : {Composite::COPY, Composite::KEY, Composite::BLEND}) {
        const KaSurface source = Noise(13, 6, sf, ++seed);
        KaSurface fast = Noise(13, 6, tf, seed + 1), plain = fast.Copy();
        SurfaceJob job;
        job.source = &source;
        job.from = job.to = job.clip = CRect(0, 0, 13, 6);
        job.composite = composite;
        job.key = 0x00FF00FF;
        job.alpha = 255;
        job.target = &fast;
        ASSERT_TRUE(kafx::detail::RunSurfaceJob(job));
        job.target = &plain;
        ASSERT_TRUE(kafx::detail::RunSurfaceJobPlain(job));
        ASSERT_EQ(FirstDifference(fast, plain), "") << sf << " -> " << tf << ", composite " << int(composite);
      }
    }
    KaSurface fast = Noise(13, 6, sf, ++seed), plain = fast.Copy();
    ASSERT_TRUE(KaFillRectValue(fast, CRect(0, 0, 13, 6), 0x5A5A5A5A));
    ASSERT_TRUE(kafx::detail::FillSurfacePlain(plain, CRect(0, 0, 13, 6), CRect(0, 0, 13, 6), 0x5A5A5A5A));
    ASSERT_EQ(FirstDifference(fast, plain), "") << "fill " << sf;
  }
}

// Source and target one surface (and two surfaces over the same memory with
// another format): as if every source pixel were read first.
TEST(SurfaceOps, OverlappingAsIfReadFirst) {
  const CPoint shifts[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {3, 2}, {-2, -3}, {5, -1}};
  int seed = 100;
  for (KaSurface::FORMAT format : kFormats) {
    for (const CPoint& d : shifts) {
      for (Composite composite : {Composite::COPY, Composite::KEY, Composite::BLEND}) {
        for (bool stretch : {false, true}) {
          KaSurface fast = Noise(19, 13, format, ++seed), plain = fast.Copy();
          const KaSurface before = fast.Copy();
          SurfaceJob job;
          job.from = CRect(2, 2, 15, 10);
          job.to = CRect(2 + d.x, 2 + d.y, 15 + d.x + (stretch ? 3 : 0), 10 + d.y);
          job.clip = CRect(0, 0, 19, 13);
          job.composite = composite;
          job.alpha = 200;
          job.source = &fast;
          job.target = &fast;
          ASSERT_TRUE(kafx::detail::RunSurfaceJob(job));
          // The rule on a copy of the source taken first.
          job.source = &before;
          job.target = &plain;
          ASSERT_TRUE(kafx::detail::RunSurfaceJobPlain(job));
          ASSERT_EQ(FirstDifference(fast, plain), "")
              << "format " << format << ", shift " << d.x << "," << d.y << ", composite " << int(composite)
              << (stretch ? ", stretched" : "");
        }
      }
    }
  }
  // The same bytes seen as 32-bit words and as 5-6-5 words, overlapping.
  std::vector<BYTE> memory(64 * 16);
  for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = BYTE(i * 37 + 11);
  std::vector<BYTE> expected = memory;
  KaSurface words, halves, snapshot, plainTarget;
  words.Wrap(memory.data(), 16, 16, 64, KaSurface::RGB_32);
  halves.Wrap(memory.data() + 8, 20, 15, 64, KaSurface::RGB_565);
  snapshot = words.Copy();
  plainTarget.Wrap(expected.data() + 8, 20, 15, 64, KaSurface::RGB_565);
  ASSERT_TRUE(KaBlit(words, CRect(0, 0, 16, 16), halves, 1, 1));
  SurfaceJob job;
  job.source = &snapshot;
  job.from = CRect(0, 0, 16, 16);
  job.to = CRect(1, 1, 17, 17);
  job.clip = CRect(0, 0, 20, 15);
  job.target = &plainTarget;
  ASSERT_TRUE(kafx::detail::RunSurfaceJobPlain(job));
  EXPECT_EQ(memory, expected);
}

void KernelRowsEqualPlain(const kafx::detail::Kernels& active) {
  const kafx::detail::Kernels& plain = kafx::detail::PlainKernels();
  ASSERT_TRUE(active.surface_blend32 && active.surface_key32 && active.surface_pack565 && active.surface_fill32 &&
              active.surface_down32);
  std::uint32_t r = 7;
  auto next = [&r] {
    r = r * 1664525u + 1013904223u;
    const std::uint32_t v = r ^ r >> 15;
    switch (v >> 29) {
      case 0: return v & 0x00FFFFFF;  // transparent
      case 1: return v | 0xFF000000;  // opaque
      case 2: return 0x80FF00FFu;     // the key
      default: return v;
    }
  };
  std::vector<int> widths;
  for (int w = 1; w <= 41; ++w) widths.push_back(w);
  widths.push_back(333);
  for (int w : widths) {
    for (int start : {0, 1, 3}) {
      std::vector<std::uint32_t> src(std::size_t(w + start + 8)), dst(src.size());
      for (auto& v : src) v = next();
      for (auto& v : dst) v = next();
      const auto* s = reinterpret_cast<const std::uint8_t*>(src.data() + start);
      for (unsigned alpha : {255u, 128u, 0u}) {
        std::vector<std::uint32_t> a = dst, b = dst;
        active.surface_blend32(s, reinterpret_cast<std::uint8_t*>(a.data() + start), w, alpha);
        plain.surface_blend32(s, reinterpret_cast<std::uint8_t*>(b.data() + start), w, alpha);
        ASSERT_EQ(a, b) << "blend, width " << w << ", start " << start << ", alpha " << alpha;
      }
      std::vector<std::uint32_t> a = dst, b = dst;
      active.surface_key32(s, reinterpret_cast<std::uint8_t*>(a.data() + start), w, 0x00FF00FF, 0x00FFFFFF);
      plain.surface_key32(s, reinterpret_cast<std::uint8_t*>(b.data() + start), w, 0x00FF00FF, 0x00FFFFFF);
      ASSERT_EQ(a, b) << "key, width " << w;
      a = b = dst;
      active.surface_pack565(s, reinterpret_cast<std::uint8_t*>(a.data() + start), w);
      plain.surface_pack565(s, reinterpret_cast<std::uint8_t*>(b.data() + start), w);
      ASSERT_EQ(a, b) << "5-6-5, width " << w;
      a = b = dst;
      active.surface_fill32(reinterpret_cast<std::uint8_t*>(a.data() + start), w, 0x12345678);
      plain.surface_fill32(reinterpret_cast<std::uint8_t*>(b.data() + start), w, 0x12345678);
      ASSERT_EQ(a, b) << "fill, width " << w;
      // Across rows of every value: the ends of the signed range included.
      std::vector<std::int16_t> h0(std::size_t(4 * w)), h1(h0.size());
      for (std::size_t i = 0; i < h0.size(); ++i) {
        h0[i] = std::int16_t(int(next() % 65281) - 32768);
        h1[i] = std::int16_t(i % 7 == 0 ? 32512 : int(next() % 65281) - 32768);
      }
      for (unsigned ay : {0u, 1u, 128u, 255u}) {
        std::vector<std::uint8_t> x(std::size_t(4 * w + 8), 0xA5), y = x;
        active.surface_down32(h0.data(), h1.data(), ay, w, x.data());
        plain.surface_down32(h0.data(), h1.data(), ay, w, y.data());
        ASSERT_EQ(x, y) << "down, width " << w << ", ay " << ay;
      }
    }
  }
}

// The kernel table's surface rows: every table this process may run (AVX-512
// and AVX2 here, the plain one alone under KAFX_DISABLE=avx2) against the
// plain one, every width 1 .. 41 and a long row, from odd starting words,
// with guard words after.
TEST(SurfaceOps, KernelTableRowsEqualPlain) {
  for (const kafx::detail::Kernels* table : kafx::detail::AllowedKernels()) {
    SCOPED_TRACE(table->name);
    KernelRowsEqualPlain(*table);
  }
}

TEST(SurfaceOps, Div255RoundsToNearest) {
  for (unsigned x = 0; x <= 255u * 255u; ++x) ASSERT_EQ(kafx::detail::Div255(x), (2 * x + 255) / 510) << x;
}

// The conversions, on values worked out by hand.
TEST(SurfaceOps, BlitConvertsThroughTheColour) {
  struct Row {
    KaSurface::FORMAT from, to;
    DWORD value, expected;
  } rows[] = {
      {KaSurface::RGB_32, KaSurface::RGB_565, 0x80102030, 0x1106},        // truncated
      {KaSurface::RGB_565, KaSurface::RGB_32, 0xF81F, 0xFFFF00FF},        // widened, opaque
      {KaSurface::RGB_565, KaSurface::RGB_555, 0x07E0, 0x03E0},           // 6 bits of green to 5
      {KaSurface::RGB_555, KaSurface::RGB_16_NO_MASKS, 0xFFFF, 0xFFFF},   // laid out alike: as is
      {KaSurface::RGB_555, KaSurface::RGB_565, 0xFFFF, 0xFFFF},           // the spare bit is no colour
      {KaSurface::RGB_32, KaSurface::RGB_32_NO_MASKS, 0x12345678, 0x12345678},
      {KaSurface::RGB_32, KaSurface::RGB_24, 0x12345678, 0x345678},
      {KaSurface::RGB_24, KaSurface::RGB_32, 0x345678, 0xFF345678},
      {KaSurface::PALETTE_8, KaSurface::RGB_32, 0xE0, 0xFFFF0000},        // 3-3-2: red
      {KaSurface::RGB_32, KaSurface::PALETTE_8, 0x00FE0101, 0xE0},        // nearest entry
  };
  for (const Row& r : rows) {
    KaSurface a, b;
    ASSERT_TRUE(a.Allocate(1, 1, r.from) && b.Allocate(1, 1, r.to));
    a.SetValue(0, 0, r.value);
    ASSERT_TRUE(KaBlit(a, CRect(0, 0, 1, 1), b, 0, 0));
    EXPECT_EQ(b.GetValue(0, 0), r.expected) << r.from << " -> " << r.to << " of " << std::hex << r.value;
  }
}

TEST(SurfaceOps, KeyedSkipsTheKeyWhateverItsAlpha) {
  KaSurface sprite, frame;
  ASSERT_TRUE(sprite.Allocate(3, 1, KaSurface::RGB_32) && frame.Allocate(3, 1, KaSurface::RGB_32));
  sprite.SetValue(0, 0, 0x00FF00FF);
  sprite.SetValue(1, 0, 0xFFFF00FF);
  sprite.SetValue(2, 0, 0x80FF00FE);
  ASSERT_TRUE(KaFillRectValue(frame, CRect(0, 0, 3, 1), 0x11223344));
  ASSERT_TRUE(KaBlitKeyed(sprite, CRect(0, 0, 3, 1), frame, 0, 0, 0x00FF00FF));
  EXPECT_EQ(frame.GetValue(0, 0), 0x11223344u);
  EXPECT_EQ(frame.GetValue(1, 0), 0x11223344u);
  EXPECT_EQ(frame.GetValue(2, 0), 0x80FF00FEu);
  // A 5-6-5 source compares the key as it truncates it.
  KaSurface small;
  ASSERT_TRUE(small.Allocate(1, 1, KaSurface::RGB_565));
  small.SetColor(0, 0, 0x00FC03FA);
  ASSERT_TRUE(KaBlitKeyed(small, CRect(0, 0, 1, 1), frame, 0, 0, 0x00FF00FF));
  EXPECT_EQ(frame.GetValue(0, 0), 0x11223344u);
}

TEST(SurfaceOps, BlendByTheRule) {
  struct Row {
    DWORD source, target;
    int alpha;
    KaAlphaForm form;
    DWORD expected;
  } rows[] = {
      {0x80FF0000, 0xFF0000FF, 255, KA_STRAIGHT_ALPHA, 0xFF80007F},     // half red over opaque blue
      {0x80FF0000, 0x00000000, 255, KA_STRAIGHT_ALPHA, 0x80800000},     // over transparent: alpha combined
      {0xFF204060, 0x40A0A0A0, 255, KA_STRAIGHT_ALPHA, 0xFF204060},     // opaque: the source
      {0x00204060, 0x40A0A0A0, 255, KA_STRAIGHT_ALPHA, 0x40A0A0A0},     // transparent: the target
      {0xFF204060, 0xFF000000, 51, KA_STRAIGHT_ALPHA, 0xFF060D13},      // the call's alpha: a = 51
      {0x80800000, 0xFF0000FF, 255, KA_PREMULTIPLIED_ALPHA, 0xFF80007F},
      {0x10FF0000, 0xFFFF0000, 255, KA_PREMULTIPLIED_ALPHA, 0xFFFF0000},  // not premultiplied: clamped
  };
  for (const Row& r : rows) {
    KaSurface s, t;
    ASSERT_TRUE(s.Allocate(1, 1, KaSurface::RGB_32) && t.Allocate(1, 1, KaSurface::RGB_32));
    s.SetValue(0, 0, r.source);
    t.SetValue(0, 0, r.target);
    ASSERT_TRUE(KaBlendBlit(s, CRect(0, 0, 1, 1), t, 0, 0, r.alpha, r.form));
    EXPECT_EQ(t.GetValue(0, 0), r.expected) << std::hex << r.source << " over " << r.target;
  }
  // A target without alpha: colours only; a source without alpha is opaque.
  KaSurface s, t;
  ASSERT_TRUE(s.Allocate(1, 1, KaSurface::RGB_32) && t.Allocate(1, 1, KaSurface::RGB_565));
  s.SetValue(0, 0, 0x80FFFFFF);
  ASSERT_TRUE(KaBlendBlit(s, CRect(0, 0, 1, 1), t, 0, 0));
  EXPECT_EQ(t.GetValue(0, 0), DWORD(16 << 11 | 32 << 5 | 16));
  ASSERT_TRUE(KaBlendBlit(t, CRect(0, 0, 1, 1), s, 0, 0, 255));
  EXPECT_EQ(s.GetValue(0, 0), 0xFF848284u);
}

TEST(SurfaceOps, StretchNearestAndBilinear) {
  KaSurface s, t;
  ASSERT_TRUE(s.Allocate(2, 1, KaSurface::RGB_32) && t.Allocate(4, 2, KaSurface::RGB_32));
  s.SetValue(0, 0, 0xFF000000);
  s.SetValue(1, 0, 0xFFFFFFFF);
  ASSERT_TRUE(KaStretchBlit(s, CRect(0, 0, 2, 1), t, CRect(0, 0, 4, 2)));
  const DWORD nearest[] = {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(t.GetValue(x, 1), nearest[x]) << x;
  // Points -0.25, 0.25, 0.75, 1.25: the ends only their one neighbour, the
  // middle ones a quarter and three quarters of the way (64 * 255 / 256 =
  // 63.75 rounds to 64).
  ASSERT_TRUE(KaStretchBlit(s, CRect(0, 0, 2, 1), t, CRect(0, 0, 4, 2), KA_BILINEAR));
  const DWORD bilinear[] = {0xFF000000, 0xFF404040, 0xFFBFBFBF, 0xFFFFFFFF};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(t.GetValue(x, 0), bilinear[x]) << x;
  // A 5-6-5 word blends each field in its own width: green 63 and 0 halve
  // to 31.5, which rounds up to 32.
  KaSurface w, out;
  ASSERT_TRUE(w.Allocate(2, 1, KaSurface::RGB_565) && out.Allocate(3, 1, KaSurface::RGB_565));
  w.SetValue(0, 0, 0x07E0);
  w.SetValue(1, 0, 0x0000);
  ASSERT_TRUE(KaStretchBlit(w, CRect(0, 0, 2, 1), out, CRect(0, 0, 3, 1), KA_BILINEAR));
  EXPECT_EQ(out.GetValue(1, 0) >> 5, 32u);
}

TEST(SurfaceOps, ConvertSurface) {
  KaSurface photo = Noise(9, 5, KaSurface::RGB_32, 3);
  KaSurface small, back;
  ASSERT_TRUE(KaConvertSurface(photo, KaSurface::RGB_565, small));
  ASSERT_EQ(small.Format(), KaSurface::RGB_565);
  ASSERT_EQ(small.Pitch(), 18);
  ASSERT_TRUE(KaConvertSurface(small, KaSurface::RGB_32, back));
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 9; ++x) EXPECT_EQ(back.GetValue(x, y) & 0xFFFFFF, small.ToColor(small.GetValue(x, y)) >> 16 |
                                              (small.ToColor(small.GetValue(x, y)) & 0xFF00) |
                                              (small.ToColor(small.GetValue(x, y)) & 0xFF) << 16);
  }
  // Into a palette: one must be given, or be the source's.
  KaSurface indexed;
  EXPECT_FALSE(KaConvertSurface(photo, KaSurface::PALETTE_8, indexed));
  EXPECT_TRUE(indexed.IsEmpty());
  DWORD grays[256];
  for (int i = 0; i < 256; ++i) grays[i] = DWORD(i) * 0x010101;
  ASSERT_TRUE(KaConvertSurface(photo, KaSurface::PALETTE_8, indexed, grays));
  EXPECT_EQ(indexed.Palette()[200], grays[200]);
  KaSurface again;
  ASSERT_TRUE(KaConvertSurface(indexed, KaSurface::PALETTE_8, again));
  EXPECT_EQ(FirstDifference(again, indexed), "");
  // In place.
  ASSERT_TRUE(KaConvertSurface(photo, KaSurface::RGB_24, photo));
  EXPECT_EQ(photo.Format(), KaSurface::RGB_24);
}

TEST(SurfaceOps, Fill) {
  for (KaSurface::FORMAT format : kFormats) {
    KaSurface fast = Noise(13, 7, format, 5), plain = fast.Copy();
    ASSERT_TRUE(KaFillRect(fast, CRect(-3, 2, 11, 40), 0x00336699));
    ASSERT_TRUE(kafx::detail::FillSurfacePlain(plain, CRect(-3, 2, 11, 40), CRect(0, 0, 13, 7),
                                               plain.FromColor(0x00336699)));
    EXPECT_EQ(FirstDifference(fast, plain), "") << format;
    EXPECT_EQ(fast.GetColor(0, 2), fast.ToColor(fast.FromColor(0x00336699)));
    EXPECT_EQ(fast.GetValue(0, 1), plain.GetValue(0, 1));
  }
  KaSurface words;
  ASSERT_TRUE(words.Allocate(2, 2, KaSurface::RGB_32));
  ASSERT_TRUE(KaFillRectValue(words, CRect(0, 0, 2, 2), 0xFF000000));
  EXPECT_EQ(words.GetValue(1, 1), 0xFF000000u);
}

// Bad input answers false and changes nothing; rectangles that miss answer
// true and change nothing.
TEST(SurfaceOps, BadInputAndMisses) {
  KaSurface s = Noise(8, 8, KaSurface::RGB_32, 9), t = Noise(8, 8, KaSurface::RGB_32, 10), empty;
  const KaSurface before = t.Copy();
  EXPECT_FALSE(KaBlit(s, CRect(4, 0, 2, 8), t, 0, 0));
  EXPECT_FALSE(KaBlit(empty, CRect(0, 0, 8, 8), t, 0, 0));
  EXPECT_FALSE(KaBlit(s, CRect(0, 0, 8, 8), empty, 0, 0));
  EXPECT_FALSE(KaBlendBlit(s, CRect(0, 0, 8, 8), t, 0, 0, 256));
  EXPECT_FALSE(KaBlendBlit(s, CRect(0, 0, 8, 8), t, 0, 0, -1));
  EXPECT_FALSE(KaStretchBlit(s, CRect(0, 0, 8, 8), t, CRect(0, 8, 8, 0)));
  EXPECT_FALSE(KaFillRect(t, CRect(3, 3, 2, 4), 0));
  EXPECT_FALSE(KaFillRect(empty, CRect(0, 0, 1, 1), 0));
  EXPECT_TRUE(KaBlit(s, CRect(0, 0, 8, 8), t, 8, 0));
  EXPECT_TRUE(KaBlit(s, CRect(0, 0, 8, 8), t, -8, -8));
  EXPECT_TRUE(KaBlit(s, CRect(20, 20, 28, 28), t, 0, 0));
  EXPECT_TRUE(KaBlit(s, CRect(0, 0, 8, 8), t, 2147483647, 2147483647));
  EXPECT_TRUE(KaBlit(s, CRect(-2147483647 - 1, 0, 2147483647, 8), t, 0, 0));
  EXPECT_TRUE(KaStretchBlit(s, CRect(0, 0, 8, 8), t, CRect(-2147483647 - 1, 0, -2147483647, 8)));
  EXPECT_TRUE(KaStretchBlit(s, CRect(0, 0, 0, 8), t, CRect(0, 0, 8, 8)));
  EXPECT_TRUE(KaFillRect(t, CRect(8, 0, 9, 8), 0));
  EXPECT_EQ(FirstDifference(t, before), "");
  // A huge rectangle stretched onto a small one, and the other way round.
  EXPECT_TRUE(KaStretchBlit(s, CRect(-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647), t, CRect(0, 0, 8, 8)));
  EXPECT_TRUE(KaStretchBlit(s, CRect(0, 0, 8, 8), t, CRect(-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647),
                            KA_BILINEAR));
}

}  // namespace
