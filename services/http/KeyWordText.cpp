/*
 * A page view from which ranges can be cut while keyword searches walk only the characters left.
 * Alive and Before follow path-compressed links in next_ and prev_ to the nearest uncut position.
 * cutTree_ is a Fenwick tree of cut counts that Count reads. The end and else markers' positions
 * are found once over the whole page, before the first cut, then rescanned around each cut.
 */
#include "services/http/KeyWordText.h"

namespace tessaly_web {

KeyWordText::KeyWordText(const char* page, size_t length) : page_(page, length) {}

size_t KeyWordText::Alive(size_t p) const {
  // Before any cut, or past the end, a position is its own next alive one, clamped to the page
  // size.
  if (!cut_ || p >= page_.size()) return p < page_.size() ? p : page_.size();
  size_t root = p;
  while (next_[root] != root) root = next_[root];
  while (next_[p] != root) {  // path compression
    const size_t up = next_[p];
    next_[p] = static_cast<uint32_t>(root);
    p = up;
  }
  return root;
}

size_t KeyWordText::Before(size_t p) const {
  if (p > page_.size()) p = page_.size();
  if (!cut_) return p == 0 ? npos : p - 1;
  // Slot i stands for the character at i - 1; slot 0 for none.
  size_t root = p;
  while (prev_[root] != root) root = prev_[root];
  while (prev_[p] != root) {
    const size_t down = prev_[p];
    prev_[p] = static_cast<uint32_t>(root);
    p = down;
  }
  return root == 0 ? npos : root - 1;
}

size_t KeyWordText::Skip(size_t p, size_t n) const {
  for (size_t i = 0; i < n && p < page_.size(); ++i) p = Alive(p + 1);
  return p;
}

size_t KeyWordText::CutBefore(size_t p) const {
  size_t sum = 0;
  // This is a Fenwick prefix sum that clears the lowest set bit each step, so p = 6 adds slots 6
  // and 4.
  for (; p > 0; p &= p - 1) sum += cutTree_[p];
  return sum;
}

size_t KeyWordText::Count(size_t from, size_t to) const {
  if (to <= from) return 0;
  if (!cut_) return to - from;
  return (to - from) - (CutBefore(to) - CutBefore(from));
}

bool KeyWordText::StartsAt(size_t p, std::string_view text) const {
  for (char c : text) {
    if (p >= page_.size() || page_[p] != c) return false;
    p = Alive(p + 1);
  }
  return true;
}

void KeyWordText::FindAll(Marker& marker) const {
  for (size_t p = page_.find(marker.text); p != std::string_view::npos; p = page_.find(marker.text, p + 1)) {
    marker.at.insert(static_cast<uint32_t>(p));
  }
}

size_t KeyWordText::Find(Marker& marker, size_t p) const {
  if (!markersFound_) {
    FindAll(ends_);
    FindAll(elses_);
    markersFound_ = true;
  }
  const auto it = marker.at.lower_bound(static_cast<uint32_t>(p < page_.size() ? p : page_.size()));
  return it == marker.at.end() ? npos : *it;
}

void KeyWordText::Rescan(Marker& marker, size_t cut_from, size_t cut_to) {
  size_t first = cut_from;
  // The rescan steps back up to the marker's length minus one alive characters, so a marker that
  // now runs across the cut is found; a three-character marker starts two alive characters before
  // it.
  for (size_t i = 1; i < marker.text.size(); ++i) {
    const size_t before = Before(first);
    if (before == npos) break;
    first = before;
  }
  marker.at.erase(marker.at.lower_bound(static_cast<uint32_t>(first)), marker.at.lower_bound(static_cast<uint32_t>(cut_to)));
  for (size_t s = Alive(first); s < cut_from; s = Alive(s + 1)) {
    if (StartsAt(s, marker.text)) marker.at.insert(static_cast<uint32_t>(s));
  }
}

void KeyWordText::Cut(size_t from, size_t to) {
  if (to > page_.size()) to = page_.size();
  if (from >= to) return;
  if (!markersFound_) Find(ends_, 0);  // found in the whole page before it changes
  if (!cut_) {
    next_.resize(page_.size() + 1);
    prev_.resize(page_.size() + 1);
    cutTree_.assign(page_.size() + 1, 0);
    for (size_t i = 0; i <= page_.size(); ++i) next_[i] = prev_[i] = static_cast<uint32_t>(i);
    cut_ = true;
  }
  for (size_t q = Alive(from); q < to; q = Alive(q + 1)) {
    next_[q] = static_cast<uint32_t>(q + 1);
    prev_[q + 1] = static_cast<uint32_t>(q);
    // i & (~i + 1) is i's lowest set bit, so each Fenwick slot covering q + 1 gains one cut.
    for (size_t i = q + 1; i <= page_.size(); i += i & (~i + 1)) cutTree_[i]++;
  }
  Rescan(ends_, from, to);
  Rescan(elses_, from, to);
}

}  // namespace tessaly_web
