#include "kafx/base/detail/turn_block.h"

#include <algorithm>
#include <cstring>

#include "kafx/base/detail/kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kafx::detail {
namespace {

// 16 x 16 tiles: a tile reads 16 source lines, which stay in the first-level
// cache across its rows unless the pitches map them to a few sets (see
// TurnWords).
constexpr int kTile = 16;

// One pixel, masked where it is a 16- or 32-bit word.
inline void CopyPixel(int bytes, std::uint8_t *out, const std::uint8_t *in, std::uint32_t mask) {
  if (bytes == 4) {
    std::uint32_t v;
    std::memcpy(&v, in, 4);
    v &= mask;
    std::memcpy(out, &v, 4);
  } else if (bytes == 2) {
    std::uint16_t v;
    std::memcpy(&v, in, 2);
    v = static_cast<std::uint16_t>(v & mask);
    std::memcpy(out, &v, 2);
  } else {
    std::memcpy(out, in, std::size_t(bytes));
  }
}

template <int kBytes>
void CopyRows(const std::uint8_t *from, std::ptrdiff_t across, std::ptrdiff_t down, std::uint8_t *to,
              std::ptrdiff_t pitch, int x0, int x1, int y0, int y1, std::uint32_t mask) {
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t *in = from + std::ptrdiff_t(y) * down + std::ptrdiff_t(x0) * across;
    std::uint8_t *out = to + std::ptrdiff_t(y) * pitch + std::ptrdiff_t(x0) * kBytes;
    for (int x = x0; x < x1; ++x, in += across, out += kBytes) CopyPixel(kBytes, out, in, mask);
  }
}

template <int kBytes>
void TurnTiles(const std::uint8_t *from, std::ptrdiff_t across, std::ptrdiff_t down, std::uint8_t *to,
               std::ptrdiff_t pitch, int width, int height, std::uint32_t mask) {
  for (int x0 = 0; x0 < width; x0 += kTile) {
    const int x1 = std::min(width, x0 + kTile);
    for (int y0 = 0; y0 < height; y0 += kTile) {
      CopyRows<kBytes>(from, across, down, to, pitch, x0, x1, y0, std::min(height, y0 + kTile), mask);
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight source rows of eight words in, eight target rows out: row k of the
// source part becomes column k of the target part.
// Always inlined: called out of line, the eight rows go through memory.
__attribute__((target("avx2"), always_inline)) inline void Transpose8(__m256i r[8]) {
  const __m256i a0 = _mm256_unpacklo_epi32(r[0], r[1]), a1 = _mm256_unpackhi_epi32(r[0], r[1]);
  const __m256i a2 = _mm256_unpacklo_epi32(r[2], r[3]), a3 = _mm256_unpackhi_epi32(r[2], r[3]);
  const __m256i a4 = _mm256_unpacklo_epi32(r[4], r[5]), a5 = _mm256_unpackhi_epi32(r[4], r[5]);
  const __m256i a6 = _mm256_unpacklo_epi32(r[6], r[7]), a7 = _mm256_unpackhi_epi32(r[6], r[7]);
  const __m256i b0 = _mm256_unpacklo_epi64(a0, a2), b1 = _mm256_unpackhi_epi64(a0, a2);
  const __m256i b2 = _mm256_unpacklo_epi64(a1, a3), b3 = _mm256_unpackhi_epi64(a1, a3);
  const __m256i b4 = _mm256_unpacklo_epi64(a4, a6), b5 = _mm256_unpackhi_epi64(a4, a6);
  const __m256i b6 = _mm256_unpacklo_epi64(a5, a7), b7 = _mm256_unpackhi_epi64(a5, a7);
  r[0] = _mm256_permute2x128_si256(b0, b4, 0x20);
  r[1] = _mm256_permute2x128_si256(b1, b5, 0x20);
  r[2] = _mm256_permute2x128_si256(b2, b6, 0x20);
  r[3] = _mm256_permute2x128_si256(b3, b7, 0x20);
  r[4] = _mm256_permute2x128_si256(b0, b4, 0x31);
  r[5] = _mm256_permute2x128_si256(b1, b5, 0x31);
  r[6] = _mm256_permute2x128_si256(b2, b6, 0x31);
  r[7] = _mm256_permute2x128_si256(b3, b7, 0x31);
}

// One block of eight by eight words: target rows y .. y + 7, columns
// x .. x + 7, each target column read as eight source words, turned in
// registers and masked. Always inlined, as Transpose8 is.
__attribute__((target("avx2"), always_inline)) inline void TurnEight(const std::uint8_t *from, std::ptrdiff_t across,
                                                                   std::ptrdiff_t down, std::uint8_t *to,
                                                                   std::ptrdiff_t pitch, int x, int y, __m256i kept) {
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  __m256i r[8];
  for (int k = 0; k < 8; ++k) {
    // Target column x + k: source words of target rows y .. y + 7.
    const std::uint8_t *in = from + std::ptrdiff_t(x + k) * across + std::ptrdiff_t(y) * down;
    if (down < 0) {
      r[k] = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in - 28)), reverse);
    } else {
      r[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
    }
  }
  Transpose8(r);
  std::uint8_t *out = to + std::ptrdiff_t(y) * pitch + std::ptrdiff_t(x) * 4;
  for (int m = 0; m < 8; ++m) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + m * pitch), _mm256_and_si256(r[m], kept));
  }
}

// One whole tile of kAcross x kDown words (target columns x rows) through
// a small buffer: each source line it reads is read in one pass, each
// target line written in one, so no line has to stay cached while the
// tile's other lines are touched. Where the pitches are multiples of 4096
// bytes, all the lines of a tile fall in one set of the first-level cache,
// which holds fewer: eight by eight, each line is read or written twice,
// half at a time, and is evicted in between (1024 x 1024 turned at ~1100-
// 1500 Mpixel/s against ~10000 for 1000 x 1000). With kAhead = n the source
// lines of the n-th tile further down are asked for while this one is
// turned: all at the tile's start, or streamed, eight source lines at a
// time as they are read (~3 % faster on 2048 x 2048; no faster cached, at
// 256 x 256 perhaps slower). Streamed, the target lines go to memory whole,
// without being read first and without evicting the source: turns larger
// than the cache. The buffer's rows are kPad words longer than the tile's:
// padded by 16, the 128 x 64 tiles ran ~3 % faster on 8192-byte pitches and
// ~8 % on 2048-byte ones, likely as the buffer's rows then no longer sit at
// the target rows' places in a page.
template <int kAcross, int kDown, int kAhead, bool kStream, int kPad = 0>
__attribute__((target("avx2"))) inline void TurnWordTileAvx2(const std::uint8_t *from, std::ptrdiff_t across,
                                                             bool backwards, std::uint8_t *to, std::ptrdiff_t pitch,
                                                             __m256i kept, std::uintptr_t next) {
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  alignas(32) std::uint32_t tile[kDown][kAcross + kPad];  // [target row][target column]
  // next is where the tile to ask for starts, as from is this one's; its
  // lowest address, where the source rows are read backwards, kDown - 1
  // words below.
  const std::uintptr_t ahead = next - std::uintptr_t(backwards ? 4 * kDown - 4 : 0);
  const auto askAhead = [&](int k0, int k1) {
    for (int k = k0; k < k1; ++k) {
      const std::uintptr_t next = ahead + std::uintptr_t(std::ptrdiff_t(k) * across);
      for (int l = 0; l < kDown * 4; l += 64) _mm_prefetch(reinterpret_cast<const char *>(next + l), _MM_HINT_T0);
    }
  };
  if (kAhead && !kStream) askAhead(0, kAcross);
  for (int h = 0; h < kAcross; h += 8) {
    if (kAhead && kStream) askAhead(h, h + 8);
    for (int v = 0; v < kDown; v += 8) {
      __m256i r[8];
      for (int k = 0; k < 8; ++k) {
        // Target column h + k: source words of target rows v .. v + 7.
        const std::uint8_t *in = from + std::ptrdiff_t(h + k) * across;
        if (backwards) {
          r[k] = _mm256_permutevar8x32_epi32(
              _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in - 4 * v - 28)), reverse);
        } else {
          r[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 4 * v));
        }
      }
      Transpose8(r);
      for (int m = 0; m < 8; ++m) _mm256_store_si256(reinterpret_cast<__m256i *>(&tile[v + m][h]), r[m]);
    }
  }
  for (int m = 0; m < kDown; ++m) {
    std::uint8_t *out = to + std::ptrdiff_t(m) * pitch;
    for (int h = 0; h < kAcross; h += 8) {
      const __m256i words = _mm256_and_si256(_mm256_load_si256(reinterpret_cast<const __m256i *>(&tile[m][h])), kept);
      if (kStream) {
        _mm256_stream_si256(reinterpret_cast<__m256i *>(out + 4 * h), words);
      } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 4 * h), words);
      }
    }
  }
}

// The whole eight-by-eight parts of 16 x 16 tiles; the rest pixel by pixel.
// down is +4 or -4: a target row reads eight words of a source row forwards
// or backwards.
__attribute__((target("avx2"))) void TurnEightsAvx2(const std::uint8_t *from, std::ptrdiff_t across, std::ptrdiff_t down,
                                                    std::uint8_t *to, std::ptrdiff_t pitch, int width, int height,
                                                    std::uint32_t mask) {
  const int fullWidth = width & ~7, fullHeight = height & ~7;
  const __m256i kept = _mm256_set1_epi32(int(mask));
  for (int x0 = 0; x0 < fullWidth; x0 += kTile) {
    const int x1 = std::min(fullWidth, x0 + kTile);
    for (int y0 = 0; y0 < fullHeight; y0 += kTile) {
      const int y1 = std::min(fullHeight, y0 + kTile);
      for (int y = y0; y < y1; y += 8) {
        for (int x = x0; x < x1; x += 8) TurnEight(from, across, down, to, pitch, x, y, kept);
      }
    }
  }
  // The right and bottom edges that do not fill eight words.
  CopyRows<4>(from, across, down, to, pitch, fullWidth, width, 0, height, mask);
  CopyRows<4>(from, across, down, to, pitch, 0, fullWidth, fullHeight, height, mask);
}

// Columns first .. first + (width - first) / 8 * 8 - 1 in tiles of kAcross
// x kDown, whole ones through TurnWordTileAvx2 (streamed, also the parts 16
// columns wide of the last, narrower tiles), the eight-by-eight blocks of
// the other partial ones in registers as TurnEightsAvx2 does; the rest pixel
// by pixel.
template <int kAcross, int kDown, int kAhead, bool kStream, int kPad = 0>
__attribute__((target("avx2"))) void TurnWordTilesAvx2(const std::uint8_t *from, std::ptrdiff_t across,
                                                       std::ptrdiff_t down, std::uint8_t *to, std::ptrdiff_t pitch,
                                                       int width, int height, int first, std::uint32_t mask) {
  const int end = first + ((width - first) & ~7), fullHeight = height & ~7;
  const bool backwards = down < 0;
  const __m256i kept = _mm256_set1_epi32(int(mask));
  const int tiles = (fullHeight + kDown - 1) / kDown;  // down a strip of kAcross columns
  // Where the tile kAhead further on in this walk starts: down the strip,
  // or at the next strip's top. Past the block's end the addresses are only
  // hints (a prefetch never faults), so they are formed as integers.
  const auto ahead = [&](int x, int y) {
    int t = y / kDown + kAhead;
    if (t >= tiles) x += kAcross, t -= tiles;
    return reinterpret_cast<std::uintptr_t>(from) + std::uintptr_t(std::ptrdiff_t(x) * across) +
           std::uintptr_t(std::ptrdiff_t(t) * kDown * down);
  };
  for (int x0 = first; x0 < end; x0 += kAcross) {
    const int x1 = std::min(end, x0 + kAcross);
    for (int y0 = 0; y0 < fullHeight; y0 += kDown) {
      const int y1 = std::min(fullHeight, y0 + kDown);
      if (x1 - x0 == kAcross && y1 - y0 == kDown) {
        TurnWordTileAvx2<kAcross, kDown, kAhead, kStream, kPad>(
            from + std::ptrdiff_t(x0) * across + std::ptrdiff_t(y0) * down, across, backwards,
            to + std::ptrdiff_t(y0) * pitch + std::ptrdiff_t(x0) * 4, pitch, kept, ahead(x0, y0));
        continue;
      }
      int x = x0;
      if (kStream && y1 - y0 == kDown) {
        // The last columns streamed too, 16 words (a whole line) wide.
        for (; x + 16 <= x1; x += 16) {
          TurnWordTileAvx2<16, kDown, kAhead, true>(from + std::ptrdiff_t(x) * across + std::ptrdiff_t(y0) * down,
                                                    across, backwards,
                                                    to + std::ptrdiff_t(y0) * pitch + std::ptrdiff_t(x) * 4, pitch,
                                                    kept, ahead(x, y0));
        }
      }
      for (int y = y0; y < y1; y += 8) {
        for (int u = x; u < x1; u += 8) TurnEight(from, across, down, to, pitch, u, y, kept);
      }
    }
  }
  // Streamed stores are weakly ordered: complete them before returning.
  if (kStream) _mm_sfence();
  // The left, right and bottom edges that do not fill eight words.
  CopyRows<4>(from, across, down, to, pitch, 0, first, 0, height, mask);
  CopyRows<4>(from, across, down, to, pitch, end, width, 0, height, mask);
  CopyRows<4>(from, across, down, to, pitch, first, end, fullHeight, height, mask);
}

// GCC 12's own AVX-512 headers start some operations from an undefined
// register and warn about it where they are inlined (its bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Sixteen source rows of sixteen words in, sixteen target rows out: row k
// of the source part becomes column k of the target part (32-bit pairs,
// then 64-bit pairs, then 128-bit lanes twice).
__attribute__((target("avx512f"), always_inline)) inline void Transpose16(__m512i r[16]) {
  __m512i t[16];
  for (int k = 0; k < 16; k += 2) {
    t[k] = _mm512_unpacklo_epi32(r[k], r[k + 1]);
    t[k + 1] = _mm512_unpackhi_epi32(r[k], r[k + 1]);
  }
  for (int k = 0; k < 16; k += 4) {
    r[k] = _mm512_unpacklo_epi64(t[k], t[k + 2]);
    r[k + 1] = _mm512_unpackhi_epi64(t[k], t[k + 2]);
    r[k + 2] = _mm512_unpacklo_epi64(t[k + 1], t[k + 3]);
    r[k + 3] = _mm512_unpackhi_epi64(t[k + 1], t[k + 3]);
  }
  for (int k = 0; k < 16; k += 8) {
    for (int j = 0; j < 4; ++j) {
      t[k + j] = _mm512_shuffle_i32x4(r[k + j], r[k + 4 + j], 0x88);
      t[k + 4 + j] = _mm512_shuffle_i32x4(r[k + j], r[k + 4 + j], 0xdd);
    }
  }
  for (int j = 0; j < 8; ++j) {
    r[j] = _mm512_shuffle_i32x4(t[j], t[8 + j], 0x88);
    r[8 + j] = _mm512_shuffle_i32x4(t[j], t[8 + j], 0xdd);
  }
}

// One whole tile of kAcross x kDown words as TurnWordTileAvx2 turns it
// (through a buffer whose rows are kPad words longer, the next tile's
// source asked for at its start), but in blocks of 16 x 16 words: each
// source line is read whole once.
template <int kAcross, int kDown, int kPad>
__attribute__((target("avx512f,avx2"))) inline void TurnWordTileAvx512(const std::uint8_t *from, std::ptrdiff_t across,
                                                                     bool backwards, std::uint8_t *to,
                                                                     std::ptrdiff_t pitch, __m512i kept,
                                                                     std::uintptr_t next) {
  const __m512i reverse = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  alignas(64) std::uint32_t tile[kDown][kAcross + kPad];  // [target row][target column]
  const std::uintptr_t ahead = next - std::uintptr_t(backwards ? 4 * kDown - 4 : 0);
  for (int k = 0; k < kAcross; ++k) {
    const std::uintptr_t line = ahead + std::uintptr_t(std::ptrdiff_t(k) * across);
    for (int l = 0; l < kDown * 4; l += 64) _mm_prefetch(reinterpret_cast<const char *>(line + l), _MM_HINT_T0);
  }
  for (int h = 0; h < kAcross; h += 16) {
    for (int v = 0; v < kDown; v += 16) {
      __m512i r[16];
      for (int k = 0; k < 16; ++k) {
        // Target column h + k: source words of target rows v .. v + 15.
        const std::uint8_t *in = from + std::ptrdiff_t(h + k) * across;
        if (backwards) {
          r[k] = _mm512_permutexvar_epi32(reverse, _mm512_loadu_si512(in - 4 * v - 60));
        } else {
          r[k] = _mm512_loadu_si512(in + 4 * v);
        }
      }
      Transpose16(r);
      for (int m = 0; m < 16; ++m) _mm512_store_si512(&tile[v + m][h], r[m]);
    }
  }
  for (int m = 0; m < kDown; ++m) {
    std::uint8_t *out = to + std::ptrdiff_t(m) * pitch;
    for (int h = 0; h < kAcross; h += 16) {
      _mm512_storeu_si512(out + 4 * h, _mm512_and_si512(_mm512_load_si512(&tile[m][h]), kept));
    }
  }
}

// Whole tiles of kAcross x kDown through TurnWordTileAvx512, the next
// tile's source asked for ahead; the eight-by-eight blocks of partial tiles
// in registers, the rest pixel by pixel.
template <int kAcross, int kDown, int kPad>
__attribute__((target("avx512f,avx2"))) void TurnWordTilesAvx512(const std::uint8_t *from, std::ptrdiff_t across,
                                                               std::ptrdiff_t down, std::uint8_t *to,
                                                               std::ptrdiff_t pitch, int width, int height,
                                                               std::uint32_t mask) {
  const int end = width & ~7, fullHeight = height & ~7;
  const bool backwards = down < 0;
  const __m512i kept = _mm512_set1_epi32(int(mask));
  const __m256i kept8 = _mm256_set1_epi32(int(mask));
  const int tiles = (fullHeight + kDown - 1) / kDown;
  const auto ahead = [&](int x, int y) {
    int t = y / kDown + 1;
    if (t >= tiles) x += kAcross, t -= tiles;
    return reinterpret_cast<std::uintptr_t>(from) + std::uintptr_t(std::ptrdiff_t(x) * across) +
           std::uintptr_t(std::ptrdiff_t(t) * kDown * down);
  };
  for (int x0 = 0; x0 < end; x0 += kAcross) {
    const int x1 = std::min(end, x0 + kAcross);
    for (int y0 = 0; y0 < fullHeight; y0 += kDown) {
      const int y1 = std::min(fullHeight, y0 + kDown);
      if (x1 - x0 == kAcross && y1 - y0 == kDown) {
        TurnWordTileAvx512<kAcross, kDown, kPad>(from + std::ptrdiff_t(x0) * across + std::ptrdiff_t(y0) * down,
                                                 across, backwards,
                                                 to + std::ptrdiff_t(y0) * pitch + std::ptrdiff_t(x0) * 4, pitch,
                                                 kept, ahead(x0, y0));
        continue;
      }
      for (int y = y0; y < y1; y += 8) {
        for (int u = x0; u < x1; u += 8) TurnEight(from, across, down, to, pitch, u, y, kept8);
      }
    }
  }
  CopyRows<4>(from, across, down, to, pitch, end, width, 0, height, mask);
  CopyRows<4>(from, across, down, to, pitch, 0, end, fullHeight, height, mask);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The first-level cache sets (64 of 64 bytes) that 16 lines stride bytes
// apart fall in: 16 for most pitches, 1 for multiples of 4096.
int CacheSets(std::ptrdiff_t stride) {
  const std::uint64_t step = std::uint64_t(stride < 0 ? -stride : stride) / 64;
  std::uint64_t seen = 0;
  for (std::uint64_t k = 0; k < 16; ++k) seen |= std::uint64_t(1) << ((k * step) % 64);
  return __builtin_popcountll(seen);
}

// Tiles by the pitches and the size (figures: Mpixel/s, one core, 32-bit
// pixels, built -O3, RotateAndCopy90 on a surface W + H wide, so source and
// target share its pitch; 1000 x 1000 on 8000 bytes runs at ~10000-12500).
// A tile of 16 x 16 words reads 16 source lines and writes 16 target lines,
// each half at a time: where they fall in fewer than 4 first-level cache
// sets the small tiles go through their buffer (256 x 256 on a 2048-byte
// pitch, 2 sets: ~2000 so, ~4000 buffered). From 256 KB, tiles of 128 x 64
// through the buffer, the next tile's source asked for ahead, keep 1 or 2
// sets from mattering (256 x 256: ~9800; 1024 x 1024 on 8192 bytes: ~8300,
// against ~5000 streamed and ~4400 in 64 x 64 tiles); on 4 sets (1024 x 768
// on 7168 bytes) 64 x 64 tiles without asking ahead run ~8700 against ~6700
// eight by eight and ~7100 in 128 x 64. Streamed 64 x 64 tiles, the next
// tile's source asked for ahead, pay where source and target outgrow the
// 32 MB last-level cache, which other cores share: from blocks of 10 MB
// (1600 x 1600 ~6700 either way; 1448 x 1448 ~9000 so, ~7900 streamed;
// 2048 x 1536 ~4400 so, ~6700 streamed; 2048 x 2048 ~1100 in 128 x 64
// tiles, ~5500 streamed as first written). Streamed stores fill whole
// 64-byte lines best: the tiles start at the first column on a line and the
// last columns go in tiles 16 words wide (tiles started on 32-byte
// boundaries left half lines at both ends of each row, their other halves
// written a strip later: ~5500 against ~6200 on whole lines); asking two
// tiles ahead ~6400-6800. No faster: 128 x 64, 64 x 128, 64 x 32 or 32 x 128
// tiles, three or four tiles ahead, walking rows of tiles across the target
// or across strips of 128-512 columns; the direction along the source rows
// made a template argument ran 3840 x 2160 ~20 % faster but 2048 x 2048,
// 2560 x 1440 and 2560 x 1536 3-7 % slower. Streaming needs target rows on
// 32-byte boundaries.
constexpr std::int64_t kStreamBytes = std::int64_t(10) << 20;
constexpr std::int64_t kLargeTileBytes = std::int64_t(256) << 10;

#endif

}  // namespace

void TurnWordsPlain(const std::uint8_t *from, std::ptrdiff_t across, std::ptrdiff_t down, std::uint8_t *to,
                    std::ptrdiff_t pitch, int width, int height, std::uint32_t mask) {
  TurnTiles<4>(from, across, down, to, pitch, width, height, mask);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void TurnWordsAvx2(const std::uint8_t *from, std::ptrdiff_t across, std::ptrdiff_t down,
                                                   std::uint8_t *to, std::ptrdiff_t pitch, int width, int height,
                                                   std::uint32_t mask) {
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(to);
  const int sets = std::min(CacheSets(across), CacheSets(pitch));
  const std::int64_t bytes = std::int64_t(width) * height * 4;
  if (address % 4 == 0 && pitch % 32 == 0 && bytes >= kStreamBytes) {
    const int first = int((64 - address % 64) % 64 / 4);
    if (first < width) {
      TurnWordTilesAvx2<64, 64, 2, true>(from, across, down, to, pitch, width, height, first, mask);
      return;
    }
  }
  if (sets < 4 && bytes >= kLargeTileBytes) {
    TurnWordTilesAvx2<128, 64, 1, false, 16>(from, across, down, to, pitch, width, height, 0, mask);
  } else if (sets == 4 && bytes >= kLargeTileBytes) {
    TurnWordTilesAvx2<64, 64, 0, false>(from, across, down, to, pitch, width, height, 0, mask);
  } else if (sets < 4) {
    TurnWordTilesAvx2<16, 16, 0, false>(from, across, down, to, pitch, width, height, 0, mask);
  } else {
    // Tiles on whole 64-byte target lines where the pitch keeps every row
    // so: a line shared by two tiles is written half at a time a strip
    // apart, and read for ownership twice (1000 x 1000 on 8000 bytes: ~12500
    // on lines, ~10000 off them).
    const int first = pitch % 64 == 0 && address % 4 == 0 ? int((64 - address % 64) % 64 / 4) : 0;
    if (first > 0 && first < width) {
      TurnEightsAvx2(from + std::ptrdiff_t(first) * across, across, down, to + std::ptrdiff_t(first) * 4, pitch,
                     width - first, height, mask);
      CopyRows<4>(from, across, down, to, pitch, 0, first, 0, height, mask);
    } else {
      TurnEightsAvx2(from, across, down, to, pitch, width, height, mask);
    }
  }
}

__attribute__((target("avx512f,avx2"))) void TurnWordsAvx512(const std::uint8_t *from, std::ptrdiff_t across,
                                                           std::ptrdiff_t down, std::uint8_t *to, std::ptrdiff_t pitch,
                                                           int width, int height, std::uint32_t mask) {
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(to);
  const int sets = std::min(CacheSets(across), CacheSets(pitch));
  const std::int64_t bytes = std::int64_t(width) * height * 4;
  // The large cached tiles on pitches of few cache sets in blocks of 16 x
  // 16: 1024 x 1024 on 8192 bytes ~9400 Mpixel/s against ~8500 eight by
  // eight. Other tiles so were slower (256 x 64 ~6800, 128 x 128 ~7700,
  // 64 x 64 ~5300, 128 x 32 ~8100, 512 x 16 ~6600, unpadded ~8500), and so
  // were 16 x 16 blocks straight from source to target down strips of 16
  // columns (~2600: the 16 lines of each side share one set).
  const bool streamed = address % 4 == 0 && pitch % 32 == 0 && bytes >= kStreamBytes;
  if (!streamed && sets < 4 && bytes >= kLargeTileBytes) {
    TurnWordTilesAvx512<128, 64, 16>(from, across, down, to, pitch, width, height, mask);
    return;
  }
  TurnWordsAvx2(from, across, down, to, pitch, width, height, mask);
}
#endif

void TurnBlockPlain(int bytes, const std::uint8_t *from, std::ptrdiff_t across, std::ptrdiff_t down, std::uint8_t *to,
                    std::ptrdiff_t pitch, int width, int height, std::uint32_t mask) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      CopyPixel(bytes, to + std::ptrdiff_t(y) * pitch + std::ptrdiff_t(x) * bytes,
                from + std::ptrdiff_t(x) * across + std::ptrdiff_t(y) * down, mask);
    }
  }
}

void TurnBlock(int bytes, const std::uint8_t *from, std::ptrdiff_t across, std::ptrdiff_t down, std::uint8_t *to,
               std::ptrdiff_t pitch, int width, int height, std::uint32_t mask) {
  if (width <= 0 || height <= 0) return;
  switch (bytes) {
    case 1:
      TurnTiles<1>(from, across, down, to, pitch, width, height, mask);
      return;
    case 2:
      TurnTiles<2>(from, across, down, to, pitch, width, height, mask);
      return;
    case 3:
      TurnTiles<3>(from, across, down, to, pitch, width, height, mask);
      return;
    case 4:
      if (down == 4 || down == -4) {
        ActiveKernels().turn_words(from, across, down, to, pitch, width, height, mask);
        return;
      }
      TurnTiles<4>(from, across, down, to, pitch, width, height, mask);
      return;
    default:
      TurnBlockPlain(bytes, from, across, down, to, pitch, width, height, mask);
      return;
  }
}

}  // namespace kafx::detail
