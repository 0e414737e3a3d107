// What a single-line edit window shows: its text (or the password characters) in its font, scrolled
// horizontally so the caret stays in view, with the selection highlighted while it has the focus.
#pragma once

#include <string>
#include <vector>

#include "edit/edit_text.h"
#include "plat/wintypes.h"

namespace plat::edit {

struct EditState {
  HWND hwnd = nullptr;
  EditText model;
  HFONT font = nullptr;
  int marginLeft = 0, marginRight = 0;
  char passwordChar = 0;
  int scrollX = 0;
  bool modified = false;
  bool focused = false;
  bool selecting = false;  // a mouse drag extends the selection

  DWORD Style() const;
  bool ReadOnly() const;
  bool Password() const { return passwordChar != 0; }
  // The characters shown: the text, or one password character per character.
  std::string Shown() const;
};

// Extents of every prefix of the shown text in the window's font: size n + 1, starting at 0.
std::vector<int> PrefixExtents(const EditState& s);
int FontHeight(const EditState& s);
// The left edge of the text in client coordinates.
int TextOrigin(const EditState& s);
// The character position nearest to a client x.
size_t CharFromX(const EditState& s, int x);
// Scrolls so the caret shows, and moves the caret there when the window has it.
void ScrollToCaret(EditState& s);
void PlaceCaret(const EditState& s);
void Paint(EditState& s);

}  // namespace plat::edit
