// The page text the keyword engine has not passed yet. Kept block bodies are page text and are searched again, so
// a block cuts text out of the page; the page itself is never copied or moved: cut characters are only marked,
// and positions stay those of the page. Every operation costs about the logarithm of the page's length, so a page
// with many blocks is filled in near-linear time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

namespace tessaly_web {

class KeyWordText {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  KeyWordText(const char* page, size_t length);

  size_t size() const { return page_.size(); }
  char At(size_t p) const { return page_[p]; }
  // The first position at or after p whose character is still there (size() when none).
  size_t Alive(size_t p) const;
  // The last position before p whose character is still there (npos when none).
  size_t Before(size_t p) const;
  // The position n characters after the one at p (p is a position still there).
  size_t Skip(size_t p, size_t n) const;
  // How many characters are left in [from, to).
  size_t Count(size_t from, size_t to) const;
  // The first "{@end}" or "{@else}" starting at or after p (npos when none).
  size_t FindEnd(size_t p) const { return Find(ends_, p); }
  size_t FindElse(size_t p) const { return Find(elses_, p); }
  // Cuts the characters in [from, to) out of the text.
  void Cut(size_t from, size_t to);

 private:
  struct Marker {
    std::string_view text;
    std::set<uint32_t> at;  // where it starts in the text as it stands
  };
  size_t Find(Marker& marker, size_t p) const;
  void FindAll(Marker& marker) const;
  bool StartsAt(size_t p, std::string_view text) const;
  // The markers starting near a cut may have changed: they are found again from the characters around it.
  void Rescan(Marker& marker, size_t cut_from, size_t cut_to);
  size_t CutBefore(size_t p) const;  // cut characters in [0, p)

  std::string_view page_;
  bool cut_ = false;  // the arrays below exist once something was cut
  // Union-find links over cut characters: next_[p] leads to the next character still there, prev_[p + 1] to
  // the one before (both p itself when the character at p is there).
  mutable std::vector<uint32_t> next_;
  mutable std::vector<uint32_t> prev_;
  std::vector<uint32_t> cutTree_;  // Fenwick tree of cut characters
  mutable bool markersFound_ = false;
  mutable Marker ends_{"{@end}", {}};
  mutable Marker elses_{"{@else}", {}};
};

}  // namespace tessaly_web
