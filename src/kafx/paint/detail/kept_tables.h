#pragma once

// The tables a painter keeps between paints, in one cache per painter.
//
// Result buffers are column-major; surfaces are row-major. Painting straight
// from the columns reads as many column streams at once as a strip is wide,
// which, once the buffer no longer fits in the cache, is several times slower
// than one row-major stream. So the painters keep row-major copies:
//   - for a transform's piece, the byte offset of each target pixel's source
//     relative to the buffer's origin (kNone: no source), 4 bytes a pixel;
//   - for a light, its cells row after row;
//   - for a smooth paint of a transform's piece, its blends (smooth_route.h);
//     a still rotation's too, keyed on its formula instead of a serial.
// A table is keyed on what it was made from: the buffer's serial number
// (never reused, and renewed when an effect rewrites its cells in place), the
// piece relative to the buffer's origin, and for offsets the source's pitch
// and pixel size. A move changes none of these, so a moved effect keeps its
// table, copies sharing a buffer share it, and a new buffer at a freed one's
// address is never mistaken for it.
//
// A key seen for the first time is only noted: its table is made the second
// time, so that an effect that changes every frame (water shifting its
// phase) never pays for a table it would not reuse. The cache holds at most
// kBudgetBytes of tables and forgets the least recently used first; a table
// that had to go before it was ever reused is not made again for that key
// (the scene does not fit: the rest is painted from the columns, never
// slower than without a cache), while the note that its effect held still
// stays, so a table that goes after use is made again at once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kafx::detail {

class KeptTables {
 public:
  // 64 MiB by default: offsets for every pixel of two 3840 x 2160 frames.
  // Beyond that a scene's tables would crowd the caches anyway, and memory
  // stays bounded.
  static constexpr std::size_t kBudgetBytes = std::size_t(64) << 20;
  // Keys noted as seen once: a fixed table made on first use (about 128 KiB), so
  // that an animation whose cells change every frame allocates nothing for
  // its notes; several times the effects of any frame.
  static constexpr std::size_t kNotes = 1024;
  static constexpr int kProbes = 8;

  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  struct Key {
    std::uint64_t serial = 0;
    std::int64_t pitch = 0;  // 0 for light cells
    int x = 0, y = 0, width = 0, height = 0, bytes = 0;
    // What else a table was made from (0 for nearest tables): for smooth
    // tables, the fine cells' serial and the edges.
    std::uint64_t serial2 = 0;
    int kind = 0;
    // For a rotation's smooth table, which has no buffer: its formula's bits,
    // its Area and the source's size.
    std::uint64_t formula[7] = {};
    bool operator==(const Key& o) const {
      return serial == o.serial && pitch == o.pitch && x == o.x && y == o.y && width == o.width &&
             height == o.height && bytes == o.bytes && serial2 == o.serial2 && kind == o.kind &&
             std::equal(formula, formula + 7, o.formula);
    }
  };

  struct Table {
    std::vector<std::uint32_t> words;  // offsets, or cells as their bits
    std::int64_t empty = 0;            // words without a source (kNone)
  };

  KeptTables() = default;
  KeptTables(const KeptTables&) = delete;
  KeptTables& operator=(const KeptTables&) = delete;

  // The table for key: null when the caller should paint another way (first
  // sight, no room, memory running out). fresh: the table has room for
  // `words` entries that the caller must fill now.
  Table* Find(const Key& key, std::size_t words, bool& fresh);

  // Forgets every table and note.
  void Clear();

  std::size_t Bytes() const { return bytes_; }
  // Whether a Find of a new table of `words` entries could evict another.
  bool MayEvict(std::size_t words) const { return bytes_ + words * sizeof(std::uint32_t) > budget_; }
  // Tables beyond the new budget go at once, least recently used first.
  void SetBudget(std::size_t bytes);

 private:
  struct Hash {
    std::size_t operator()(const Key& k) const {
      std::uint64_t h = k.serial * 0x9E3779B97F4A7C15ull;
      for (std::int64_t v : {k.pitch, std::int64_t(k.x), std::int64_t(k.y), std::int64_t(k.width),
                             std::int64_t(k.height), std::int64_t(k.bytes), std::int64_t(k.serial2),
                             std::int64_t(k.kind)}) {
        h = (h ^ std::uint64_t(v)) * 0xBF58476D1CE4E5B9ull;
      }
      for (std::uint64_t v : k.formula) h = (h ^ v) * 0xBF58476D1CE4E5B9ull;
      return std::size_t(h ^ (h >> 31));
    }
  };
  struct Entry {
    Table table;
    std::uint64_t lastUse = 0;
    bool used = false;  // reused since it was built
  };
  struct Note {
    Key key;
    std::uint64_t stamp = 0;  // 0: free
    bool noRoom = false;      // its table went before it was reused: not made again
  };

  // The note for key, or null.
  Note* FindNote(const Key& key);
  // Notes key (replacing the oldest note where it would go); false when the
  // notes cannot be allocated.
  void AddNote(const Key& key, bool noRoom);
  // Forgets the least recently used table.
  void EvictOldest();

  std::unordered_map<Key, Entry, Hash> tables_;
  std::vector<Note> notes_;
  std::uint64_t clock_ = 0;
  std::size_t bytes_ = 0;
  std::size_t budget_ = kBudgetBytes;
};

}  // namespace kafx::detail
