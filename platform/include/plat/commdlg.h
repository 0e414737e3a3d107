// Common dialogs: the open and save file dialogs, the shell's folder picker, the page set-up and the font dialog.
// The first four run the dialog program (zenity), started with an argument vector and never through a shell, and
// wait for its answer; they may be called from any thread (they touch no window). A cancelled dialog is FALSE (or
// null) with no error. Names are CP1252 here and UTF-8 for the dialog program; a chosen name with a character that
// CP1252 lacks is not returned. Files of several folders chosen at once come back under their common folder, each
// name then holding the rest of its path.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plat/winconst.h"
#include "plat/wintypes.h"

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_EXPLORER 0x00080000
#define OFN_ENABLESIZING 0x00800000

// CommDlgExtendedError values.
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_DIALOGFAILURE 0xFFFF
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;  // pairs of "name\0patterns\0", patterns separated by ';', ended by a second NUL
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based; that filter is offered first
  LPSTR lpstrFile;     // in: an initial file name (may be empty); out: the choice
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;  // null: the process's current folder
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
} OPENFILENAMEA, *LPOPENFILENAMEA;
static_assert(sizeof(OPENFILENAMEA) == 152, "OPENFILENAMEA has its Windows size");

// On success lpstrFile holds the full path (nFileOffset at its name), or with OFN_ALLOWMULTISELECT and several
// files "folder\0name\0name\0\0" (nFileOffset at the first name). FNERR_BUFFERTOOSMALL when nMaxFile is too
// small. OFN_FILEMUSTEXIST has no effect on the save dialog (the dialog program only checks it when opening).
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
#define GetOpenFileName GetOpenFileNameA
#define GetSaveFileName GetSaveFileNameA
// The error of the calling thread's last file dialog; 0 after a success or a cancel.
DWORD CommDlgExtendedError();

// The folder picker.
#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_EDITBOX 0x00000010
#define BIF_NEWDIALOGSTYLE 0x00000040
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)

// An item of the shell's name space: here always a folder of the file system. Freed with CoTaskMemFree.
typedef struct _ITEMIDLIST ITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;
typedef ITEMIDLIST* LPITEMIDLIST;

typedef int(CALLBACK* BFFCALLBACK)(HWND, UINT, LPARAM, LPARAM);

typedef struct _browseinfoA {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPSTR pszDisplayName;  // MAX_PATH characters: receives the folder's own name
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;  // not called: the dialog program sends no messages
  LPARAM lParam;
  int iImage;
} BROWSEINFOA, *LPBROWSEINFOA;
static_assert(sizeof(BROWSEINFOA) == 64, "BROWSEINFOA has its Windows size");

// The chosen folder, or null when cancelled.
PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA bi);
// The folder's path into MAX_PATH characters; FALSE when it does not fit.
BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR path);
// The narrow form of the longer-path call: FALSE when the path does not fit in cchPath characters.
BOOL SHGetPathFromIDListEx(PCIDLIST_ABSOLUTE pidl, LPSTR path, DWORD cchPath, int flags);
#define SHBrowseForFolder SHBrowseForFolderA
#define SHGetPathFromIDList SHGetPathFromIDListA

// The font dialog is given by the program (a small dialog built from its skin); without one it answers
// "cancelled".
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

// The page set-up: a form of the dialog program asking the four margins in millimetres for the one printer's A4
// paper. Margins are in hundredths of a millimetre (PSD_INTHOUSANDTHSOFINCHES is refused with
// CDERR_INITIALIZATION); without PSD_MARGINS they start at 25.4 mm. An empty field keeps its margin; a field that
// is not a millimetre count, or margins that leave nothing of the page, are shown as an error and asked again.
// There is no sample page, so the paint hook is never called.
#define PSD_MINMARGINS 0x00000001
#define PSD_MARGINS 0x00000002
#define PSD_INTHOUSANDTHSOFINCHES 0x00000004
#define PSD_INHUNDREDTHSOFMILLIMETERS 0x00000008
#define PSD_ENABLEPAGEPAINTHOOK 0x00040000

// The paint hook's messages: wParam the sample page's DC, lParam the RECT of the part named.
#define WM_PSD_FULLPAGERECT (WM_USER + 1)
#define WM_PSD_MINMARGINRECT (WM_USER + 2)
#define WM_PSD_MARGINRECT (WM_USER + 3)
#define WM_PSD_GREEKTEXTRECT (WM_USER + 4)

typedef UINT_PTR(CALLBACK* LPPAGESETUPHOOK)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPPAGEPAINTHOOK)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagPSDA {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  DWORD Flags;
  POINT ptPaperSize;  // out: the paper's width and height
  RECT rtMinMargin;
  RECT rtMargin;  // in with PSD_MARGINS, out when chosen
  HINSTANCE hInstance;
  LPARAM lCustData;
  LPPAGESETUPHOOK lpfnPageSetupHook;
  LPPAGEPAINTHOOK lpfnPagePaintHook;
  LPCSTR lpPageSetupTemplateName;
  HGLOBAL hPageSetupTemplate;
} PAGESETUPDLGA, *LPPAGESETUPDLGA;
static_assert(sizeof(PAGESETUPDLGA) == 128, "PAGESETUPDLGA has its Windows size");

// TRUE when the user chose: rtMargin and ptPaperSize then hold the choice. A cancel is FALSE with no error.
BOOL PageSetupDlgA(LPPAGESETUPDLGA psd);
#define PageSetupDlg PageSetupDlgA

namespace plat {

// What the dialog program answered: its exit status (0 chosen, 1 cancelled; -1 when it could not be run or did
// not end normally) and what it printed.
struct DialogAnswer {
  int exitCode = -1;
  std::string output;
};
// Runs a dialog program (argv[0] looked up in PATH) and waits for it; on the windows' thread their messages are
// handled meanwhile and `owner` takes no input. A quit there, or the calling thread's stop elsewhere
// (plat/thread_stop.h), ends the program (SIGTERM) and answers as a cancel. When the display knows the owner's
// top-level window, the dialog is tied to it (zenity's "--modal" and "--attach=<window>" follow argv[1]). Tests put
// a double in place (null restores the real one); the double, which sees those arguments too, may be called from
// any thread.
using DialogProgram = std::function<DialogAnswer(const std::vector<std::string>& argv)>;
void SetDialogProgram(DialogProgram program);
DialogAnswer RunDialogProgram(const std::vector<std::string>& argv, HWND owner = nullptr);

// The paths the calling thread's last open or save dialog was answered but left out of its choice, because CP1252
// cannot spell them: as the dialog program answered them (UTF-8).
std::vector<std::string> RefusedDialogPaths();

// The dialog ChooseFontA shows: it edits the record and returns true when the user chose. Null removes it.
void SetFontChooser(std::function<bool(CHOOSEFONTA&)> chooser);
// The font families of the system (fontconfig), sorted, in CP1252; families whose names CP1252 cannot write
// are left out.
std::vector<std::string> FontFamilies();

}  // namespace plat
