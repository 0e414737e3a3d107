#include "services/http/KeyWordIndex.h"

#include <algorithm>
#include <map>

#include "services/http/KeyWordText.h"

namespace tessaly_web {

KeyWordIndex::KeyWordIndex(const std::vector<std::string>& keywords) {
  std::map<std::string, std::vector<size_t>> places;
  for (size_t k = 0; k < keywords.size(); ++k) {
    if (keywords[k].empty()) continue;
    starts_[static_cast<unsigned char>(keywords[k].front())] = true;
    places[keywords[k]].push_back(k);
  }
  sorted_.reserve(places.size());
  for (auto& [text, at] : places) sorted_.push_back({text, std::move(at)});
}

KeyWordIndex::Search::Search(const KeyWordIndex& index, size_t keywords)
    : index_(index), skipped_(keywords, false), firstLeft_(index.sorted_.size(), 0) {}

KeyWordIndex::Found KeyWordIndex::Search::At(const KeyWordText& text, size_t p) {
  const std::vector<Distinct>& sorted = index_.sorted_;
  Found best;
  // [lo, hi) holds the keywords whose first `depth` characters are those of the text at p; the sort puts one
  // that is exactly that long first.
  size_t lo = 0, hi = sorted.size();
  for (size_t depth = 0; lo < hi && p < text.size(); ++depth) {
    const unsigned char c = static_cast<unsigned char>(text.At(p));
    const auto charAt = [depth](const Distinct& d) { return static_cast<unsigned char>(d.text[depth]); };
    if (sorted[lo].text.size() == depth) ++lo;  // ended before this character
    lo = std::partition_point(sorted.begin() + lo, sorted.begin() + hi, [&](const Distinct& d) { return charAt(d) < c; }) -
         sorted.begin();
    hi = std::partition_point(sorted.begin() + lo, sorted.begin() + hi, [&](const Distinct& d) { return charAt(d) == c; }) -
         sorted.begin();
    p = text.Alive(p + 1);
    if (lo == hi || sorted[lo].text.size() != depth + 1) continue;
    // Skipped places stay skipped: the first one left is remembered.
    size_t& first = firstLeft_[lo];
    const std::vector<size_t>& places = sorted[lo].places;
    while (first < places.size() && skipped_[places[first]]) ++first;
    if (first < places.size() && places[first] < best.keyword) best = {places[first], p};
  }
  return best;
}

}  // namespace tessaly_web
