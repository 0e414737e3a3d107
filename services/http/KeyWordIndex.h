// The keyword table sorted, so that finding which keyword starts at a place of the page costs the length of the
// longest one that matches there (times the logarithm of the table's size), not the number of keywords.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tessaly_web {

class KeyWordText;

class KeyWordIndex {
 public:
  KeyWordIndex() = default;
  // Empty keywords are never found.
  explicit KeyWordIndex(const std::vector<std::string>& keywords);

  // Whether a keyword starts with this character.
  bool Starts(char c) const { return starts_[static_cast<unsigned char>(c)]; }

  struct Found {
    size_t keyword = kNone;  // its place in the table
    size_t end = 0;          // the text's position after it
  };
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // Within one page: the keyword that comes first in the table among those that start at p and are not skipped.
  class Search {
   public:
    Search(const KeyWordIndex& index, size_t keywords);
    Found At(const KeyWordText& text, size_t p);
    // Never found again in this page.
    void Skip(size_t keyword) { skipped_[keyword] = true; }

   private:
    const KeyWordIndex& index_;
    std::vector<bool> skipped_;
    std::vector<size_t> firstLeft_;  // per distinct keyword, how far its places were found skipped
  };

 private:
  // One distinct keyword and its places in the table, in order (a table may list a keyword twice).
  struct Distinct {
    std::string text;
    std::vector<size_t> places;
  };

  bool starts_[256] = {};
  std::vector<Distinct> sorted_;
};

}  // namespace tessaly_web
