// Common dialogs as the system calls them: the font dialog. The dialog itself is given by the program (a small
// dialog built from its skin); without one the dialog answers "cancelled".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plat/winconst.h"
#include "plat/wintypes.h"

typedef UINT_PTR(CALLBACK* LPCFHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagCHOOSEFONTA {
  DWORD lStructSize;
  HWND hwndOwner;
  HDC hDC;
  LPLOGFONTA lpLogFont;
  INT iPointSize;
  DWORD Flags;
  COLORREF rgbColors;
  LPARAM lCustData;
  LPCFHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  HINSTANCE hInstance;
  LPSTR lpszStyle;
  WORD nFontType;
  WORD ___MISSING_ALIGNMENT__;
  INT nSizeMin;
  INT nSizeMax;
} CHOOSEFONTA, *LPCHOOSEFONTA;
static_assert(sizeof(CHOOSEFONTA) == 104);

// TRUE when the user chose: *lpLogFont (and rgbColors with CF_EFFECTS) then hold the choice.
BOOL ChooseFontA(LPCHOOSEFONTA cf);
#define ChooseFont ChooseFontA
DWORD CommDlgExtendedError();

namespace plat {

// The dialog ChooseFontA shows: it edits the record and returns true when the user chose. Null removes it.
void SetFontChooser(std::function<bool(CHOOSEFONTA&)> chooser);
// The font families of the system (fontconfig), sorted, in CP1252; families whose names CP1252 cannot write
// are left out.
std::vector<std::string> FontFamilies();

}  // namespace plat
