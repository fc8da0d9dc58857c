#include "kafx/paint/detail/kept_tables.h"

#include <new>

namespace kafx::detail {
namespace {

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0xBF58476D1CE4E5B9ull; }

template <class K>
std::uint64_t HashFields(const K& key) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  std::apply([&](const auto&... field) { ((h = Mix(h, std::uint64_t(field))), ...); }, key.Tie());
  return h;
}

}  // namespace

std::size_t KeptTables::HashOf(const Key& key) {
  const std::uint64_t h = Mix(std::visit([](const auto& k) { return HashFields(k); }, key), key.index());
  return std::size_t(h ^ (h >> 31));
}

void KeptTables::Clear() {
  ++generation_;
  tables_.clear();
  recency_.clear();
  for (Note& note : notes_) note = Note();
  bytes_ = 0;
}

void KeptTables::SetBudget(std::size_t bytes) {
  budget_ = bytes;
  while (bytes_ > budget_ && !recency_.empty()) EvictOldest();
}

KeptTables::Note* KeptTables::FindNote(const Key& key) {
  if (notes_.empty()) return nullptr;
  const std::size_t home = HashOf(key);
  for (int i = 0; i < kProbes; ++i) {
    Note& note = notes_[(home + std::size_t(i)) % kNotes];
    if (note.stamp != 0 && note.key == key) return &note;
  }
  return nullptr;
}

void KeptTables::AddNote(const Key& key, bool noRoom) {
  if (notes_.empty()) notes_.resize(kNotes);
  const std::size_t home = HashOf(key);
  Note* chosen = nullptr;
  for (int i = 0; i < kProbes; ++i) {
    Note& note = notes_[(home + std::size_t(i)) % kNotes];
    if (note.stamp != 0 && note.key == key) {
      chosen = &note;
      break;
    }
    if (!chosen || note.stamp < chosen->stamp) chosen = &note;
  }
  chosen->key = key;
  chosen->stamp = ++clock_;
  chosen->noRoom = noRoom;
}

void KeptTables::EvictOldest() {
  ++generation_;
  Entry& oldest = recency_.front();
  bytes_ -= oldest.table.words.capacity() * sizeof(std::uint32_t);
  const Key key = oldest.key;
  const bool used = oldest.used;
  tables_.erase(key);
  recency_.pop_front();
  // The note keeps what was learnt: held still (made again at once) or did
  // not fit (not made again). The notes are allocated by now: a table was
  // made only after its key was noted.
  AddNote(key, !used);
}

KeptTables::Table* KeptTables::FindEntry(const Key& key, std::size_t words, bool& fresh, Recency::iterator* where) {
  fresh = false;
  try {
    auto at = tables_.find(key);
    if (at != tables_.end()) {
      Touch(at->second);
      if (where) *where = at->second;
      return &at->second->table;
    }
    Note* note = FindNote(key);
    if (!note) {
      AddNote(key, false);  // first sight
      return nullptr;
    }
    if (words > budget_ / sizeof(std::uint32_t) || note->noRoom) {
      note->noRoom = true;
      return nullptr;
    }
    const std::size_t bytes = words * sizeof(std::uint32_t);
    note->stamp = 0;  // a table from now on
    while (bytes_ + bytes > budget_ && !recency_.empty()) EvictOldest();
    // Allocated before it is linked, so that running out of memory leaves
    // the cache as it was.
    Recency made;
    made.emplace_back();
    Entry& entry = made.back();
    entry.key = key;
    entry.table.words.resize(words);
    auto place = made.begin();
    tables_.emplace(key, place);
    recency_.splice(recency_.end(), made);
    bytes_ += entry.table.words.capacity() * sizeof(std::uint32_t);
    if (where) *where = place;
    fresh = true;
    return &entry.table;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace kafx::detail
