/*
 * Each key moves between two stores: the first Find leaves a note, the second swaps it for a table
 * the caller fills, and later ones return that table. Eviction turns a table back into a note,
 * whose noRoom flag decides whether the next Find may build again.
 */
#include "kafx/paint/detail/kept_tables.h"

#include <new>

namespace kafx::detail {

void KeptTables::Clear() {
  tables_.clear();
  for (Note& note : notes_) note = Note();
  bytes_ = 0;
}

void KeptTables::SetBudget(std::size_t bytes) {
  budget_ = bytes;
  while (bytes_ > budget_ && !tables_.empty()) EvictOldest();
}

KeptTables::Note* KeptTables::FindNote(const Key& key) {
  if (notes_.empty()) return nullptr;
  const std::size_t home = Hash()(key);
  // A free slot doesn't end the search, since notes are freed in place and the key may sit further
  // on.
  for (int i = 0; i < kProbes; ++i) {
    Note& note = notes_[(home + std::size_t(i)) % kNotes];
    if (note.stamp != 0 && note.key == key) return &note;
  }
  return nullptr;
}

void KeptTables::AddNote(const Key& key, bool noRoom) {
  if (notes_.empty()) notes_.resize(kNotes);
  const std::size_t home = Hash()(key);
  Note* chosen = nullptr;
  for (int i = 0; i < kProbes; ++i) {
    Note& note = notes_[(home + std::size_t(i)) % kNotes];
    if (note.stamp != 0 && note.key == key) {
      chosen = &note;
      break;
    }
    // Free slots have stamp 0, so they win over any note in use.
    if (!chosen || note.stamp < chosen->stamp) chosen = &note;
  }
  chosen->key = key;
  chosen->stamp = ++clock_;
  chosen->noRoom = noRoom;
}

void KeptTables::EvictOldest() {
  auto oldest = tables_.end();
  for (auto it = tables_.begin(); it != tables_.end(); ++it) {
    if (oldest == tables_.end() || it->second.lastUse < oldest->second.lastUse) oldest = it;
  }
  if (oldest == tables_.end()) return;
  // Capacity, as when it was added, so bytes_ stays balanced.
  bytes_ -= oldest->second.table.words.capacity() * sizeof(std::uint32_t);
  const Key key = oldest->first;
  const bool used = oldest->second.used;
  tables_.erase(oldest);
  // The note keeps what was learnt: held still (made again at once) or did
  // not fit (not made again).
  try {
    AddNote(key, !used);
  } catch (const std::bad_alloc&) {
  }
}

KeptTables::Table* KeptTables::Find(const Key& key, std::size_t words, bool& fresh) {
  fresh = false;
  try {
    auto at = tables_.find(key);
    if (at != tables_.end()) {
      at->second.lastUse = ++clock_;
      at->second.used = true;
      return &at->second.table;
    }
    Note* note = FindNote(key);
    if (!note) {
      AddNote(key, false);  // first sight
      return nullptr;
    }
    // For example, 1920 x 1080 words take 8,294,400 bytes: eight such tables fit in 64 MiB, a
    // ninth evicts.
    const std::size_t bytes = words * sizeof(std::uint32_t);
    if (note->noRoom || bytes > budget_) {
      note->noRoom = true;
      return nullptr;
    }
    // Freed before evicting, because EvictOldest adds notes and may reuse this very slot.
    note->stamp = 0;  // a table from now on
    while (bytes_ + bytes > budget_ && !tables_.empty()) EvictOldest();
    Entry& entry = tables_[key];
    try {
      entry.table.words.resize(words);
    } catch (...) {
      // An entry left here would be returned as a filled table next time.
      tables_.erase(key);
      throw;
    }
    entry.table.empty = 0;
    entry.lastUse = ++clock_;
    entry.used = false;
    bytes_ += entry.table.words.capacity() * sizeof(std::uint32_t);
    fresh = true;
    return &entry.table;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace kafx::detail
