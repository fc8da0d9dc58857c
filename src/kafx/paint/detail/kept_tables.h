#pragma once

// The tables a painter keeps between paints, in one cache per painter.
//
// Result buffers are column-major; surfaces are row-major. Painting straight
// from the columns reads as many column streams at once as a strip is wide,
// which, once the buffer no longer fits in the cache, is several times slower
// than one row-major stream. So the painters keep row-major copies:
//   - for a transform's piece, the byte offset of each target pixel's source
//     relative to the buffer's origin (kNone: no source), 4 bytes a pixel;
//     for a moving list's member, also the cell each pixel names, packed;
//   - for a light, its cells row after row;
//   - for a smooth paint of a transform's piece, its blends (smooth_route.h);
//     a still rotation's too, keyed on its formula instead of a serial, and
//     a still overlapping list's, keyed on a description of its members.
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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

namespace kafx::detail {

// What each kind of table is made from. Each kind is its own type, so two
// kinds never meet in the cache even where their fields agree.

// A transform piece's source offsets (nearest route).
struct OffsetsKey {
  std::uint64_t serial = 0;  // the cells' buffer
  std::int64_t pitch = 0;    // the source's
  int x = 0, y = 0, width = 0, height = 0;  // the piece, relative to the buffer's origin
  int bytes = 0;                            // a pixel's
  bool points = false;  // with the cells' points packed after them (a moving list's members)
  auto Tie() const { return std::tie(serial, pitch, x, y, width, height, bytes, points); }
};

// A list's composed offsets, keyed on a hash of the list's description; the
// description is kept after the offsets and compared in full on every hit.
struct ListOffsetsKey {
  std::uint64_t description = 0;  // its hash
  std::int64_t pitch = 0;
  int words = 0;  // the description's length
  int bytes = 0;
  auto Tie() const { return std::tie(description, pitch, words, bytes); }
};

// A light's cells, row after row.
struct LightCellsKey {
  std::uint64_t serial = 0;
  int width = 0, height = 0;
  auto Tie() const { return std::tie(serial, width, height); }
};

// A buffered effect's smooth blends of a piece.
struct SmoothCellsKey {
  std::uint64_t cells = 0, fine = 0;  // the two buffers' serials
  std::int64_t pitch = 0;
  int x = 0, y = 0, width = 0, height = 0;  // relative to the buffer's origin
  int bytes = 0;
  bool soft = false;
  auto Tie() const { return std::tie(cells, fine, pitch, x, y, width, height, bytes, soft); }
};

// An overlapping list's smooth blends of its members' shared pixels, keyed
// as ListOffsetsKey is on a hash of the list's description, kept after the
// blends and compared in full on every hit.
struct ListBlendsKey {
  std::uint64_t description = 0;  // its hash
  std::int64_t pitch = 0;
  int words = 0;  // the description's length
  int bytes = 0;
  bool soft = false;
  auto Tie() const { return std::tie(description, pitch, words, bytes, soft); }
};

// A crowd member's smooth blends of all of its cells, with the rectangle
// each row's sources span (smooth_route.cpp: a moving crowd's member).
struct SmoothMemberKey {
  std::uint64_t cells = 0, fine = 0;
  std::int64_t pitch = 0;
  int bytes = 0;
  bool soft = false;
  auto Tie() const { return std::tie(cells, fine, pitch, bytes, soft); }
};

// A still rotation's smooth blends of a piece: it has no buffer, so the key
// is its formula's bits, its Area and the source's size.
struct RotationBlendsKey {
  std::uint32_t cosAngle = 0, sinAngle = 0, axisX = 0, axisY = 0;  // float bits
  std::uint64_t shiftX = 0, shiftY = 0;                              // double bits
  int areaLeft = 0, areaTop = 0, areaRight = 0, areaBottom = 0;
  int sourceWidth = 0, sourceHeight = 0;
  std::int64_t pitch = 0;
  int x = 0, y = 0, width = 0, height = 0;  // the piece, in target coordinates
  int bytes = 0;
  bool soft = false;
  auto Tie() const {
    return std::tie(cosAngle, sinAngle, axisX, axisY, shiftX, shiftY, areaLeft, areaTop, areaRight, areaBottom,
                    sourceWidth, sourceHeight, pitch, x, y, width, height, bytes, soft);
  }
};

template <class K, class = decltype(std::declval<const K&>().Tie())>
bool operator==(const K& a, const K& b) {
  return a.Tie() == b.Tie();
}

class KeptTables {
 public:
  // 64 MiB by default: offsets for every pixel of two 3840 x 2160 frames.
  // Beyond that a scene's tables would crowd the caches anyway, and memory
  // stays bounded.
  static constexpr std::size_t kBudgetBytes = std::size_t(64) << 20;
  // Keys noted as seen once: a fixed table made on first use, so that an
  // animation whose cells change every frame allocates nothing for its notes;
  // several times the effects of any frame.
  static constexpr std::size_t kNotes = 1024;
  static constexpr int kProbes = 8;

  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  using Key =
      std::variant<OffsetsKey, ListOffsetsKey, LightCellsKey, SmoothCellsKey, RotationBlendsKey, ListBlendsKey,
                   SmoothMemberKey>;

  struct Table {
    std::vector<std::uint32_t> words;  // offsets, or cells as their bits
    std::int64_t empty = 0;            // words without a source (kNone)
  };

  KeptTables() = default;
  KeptTables(const KeptTables&) = delete;
  KeptTables& operator=(const KeptTables&) = delete;

 private:
  struct Entry {
    Key key;
    Table table;
    bool used = false;  // reused since it was built
  };
  // Least recently used first; a hit moves its entry to the back.
  using Recency = std::list<Entry>;

 public:
  // A caller's way back to the table it last found for one key (a list
  // member's, say, frame after frame) without hashing the key: where that
  // table stands, as long as no table has gone since (the cache's
  // generation). Empty at first.
  template <class K>
  struct Slot {
    K key;
    Recency::iterator at;
    std::uint64_t generation = 0;  // 0: holds nothing
  };

  // The table for key: null when the caller should paint another way (first
  // sight, no room, memory running out). fresh: the table has room for
  // `words` entries that the caller must fill now.
  Table* Find(const Key& key, std::size_t words, bool& fresh) { return FindEntry(key, words, fresh, nullptr); }

  // The same answers, through slot: a hit on the key slot last held is
  // taken from it, the rest asks the cache and leaves the answer in slot.
  template <class K>
  Table* Find(const K& key, std::size_t words, bool& fresh, Slot<K>& slot) {
    if (slot.generation == generation_ && slot.key == key) {
      fresh = false;
      Touch(slot.at);
      return &slot.at->table;
    }
    Table* table = FindEntry(key, words, fresh, &slot.at);
    slot.key = key;
    slot.generation = table ? generation_ : 0;
    return table;
  }

  // Forgets every table and note.
  void Clear();

  std::size_t Bytes() const { return bytes_; }
  std::size_t Count() const { return tables_.size(); }
  // Whether a Find of a new table of `words` entries could evict another.
  bool MayEvict(std::size_t words) const { return bytes_ + words * sizeof(std::uint32_t) > budget_; }
  // Tables beyond the new budget go at once, least recently used first.
  void SetBudget(std::size_t bytes);

  static std::size_t HashOf(const Key& key);

 private:
  struct Hash {
    std::size_t operator()(const Key& k) const { return HashOf(k); }
  };
  struct Note {
    Key key;
    std::uint64_t stamp = 0;  // 0: free
    bool noRoom = false;      // its table went before it was reused: not made again
  };

  // The note for key, or null.
  Note* FindNote(const Key& key);
  // Notes key (replacing the oldest note where it would go).
  void AddNote(const Key& key, bool noRoom);
  // Forgets the least recently used table.
  void EvictOldest();
  // Find, also saying where the table found stands (when at is not null).
  Table* FindEntry(const Key& key, std::size_t words, bool& fresh, Recency::iterator* at);
  // A hit on entry: reused, and the most recently used.
  void Touch(Recency::iterator entry) {
    entry->used = true;
    recency_.splice(recency_.end(), recency_, entry);
  }

  Recency recency_;
  std::unordered_map<Key, Recency::iterator, Hash> tables_;
  std::vector<Note> notes_;
  std::uint64_t clock_ = 0;
  // Renewed whenever a table goes, which ends every Slot's hold.
  std::uint64_t generation_ = 1;
  std::size_t bytes_ = 0;
  std::size_t budget_ = kBudgetBytes;
};

}  // namespace kafx::detail
