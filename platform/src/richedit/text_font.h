// The font the text services draw with: made from their one character format at the screen's resolution and
// the zoom, with the advances of the characters met so far.
#pragma once

#include <array>
#include <unordered_map>

#include "plat/richedit.h"
#include "richedit/text_layout.h"

namespace plat::richedit {

class TextFont final : public Advances {
 public:
  TextFont();
  ~TextFont();
  TextFont(const TextFont&) = delete;
  TextFont& operator=(const TextFont&) = delete;

  // The character height is in twips; a zoom of num/den scales it (no zoom when either is 0).
  void Set(const CHARFORMAT2W& cf, int dpi, int num, int den);
  HFONT Handle() const { return font_; }
  int Height() const { return height_; }
  int Ascent() const { return ascent_; }
  int Of(char32_t cp) override;

 private:
  HFONT font_ = nullptr;
  int height_ = 0, ascent_ = 0;
  std::array<int, 256> latin_;
  std::unordered_map<char32_t, int> other_;
};

}  // namespace plat::richedit
