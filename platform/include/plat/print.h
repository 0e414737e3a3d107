// Printing. There is one printer: a PDF file at A4 and 300 dots per inch (2480 x 3508 pixels, 210 x 297 mm).
// The print dialog asks where to save the PDF and returns a printer DC for it; each page of the document
// becomes a page of the PDF: what was drawn as pixels is an image, what was drawn as text stays text. The
// document name is the PDF's title. The file appears only when the document ends well.
#pragma once

#include <functional>
#include <string>

#include "plat/wintypes.h"

// Print dialog flags.
#define PD_ALLPAGES 0x00000000
#define PD_SELECTION 0x00000001
#define PD_PAGENUMS 0x00000002
#define PD_NOSELECTION 0x00000004
#define PD_NOPAGENUMS 0x00000008
#define PD_RETURNDC 0x00000100
#define PD_RETURNDEFAULT 0x00000400
#define PD_DISABLEPRINTTOFILE 0x00080000

#define SP_ERROR (-1)

typedef UINT_PTR(CALLBACK* LPPRINTHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPSETUPHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagPDA {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  HDC hDC;
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
  HINSTANCE hInstance;
  LPARAM lCustData;
  LPPRINTHOOKPROC lpfnPrintHook;
  LPSETUPHOOKPROC lpfnSetupHook;
  LPCSTR lpPrintTemplateName;
  LPCSTR lpSetupTemplateName;
  HGLOBAL hPrintTemplate;
  HGLOBAL hSetupTemplate;
} PRINTDLGA, *LPPRINTDLGA;
static_assert(sizeof(PRINTDLGA) == 120, "PRINTDLGA has its Windows size");

typedef struct _DOCINFOA {
  int cbSize;
  LPCSTR lpszDocName;
  LPCSTR lpszOutput;
  LPCSTR lpszDatatype;
  DWORD fwType;
} DOCINFOA, *LPDOCINFOA;
static_assert(sizeof(DOCINFOA) == 40, "DOCINFOA has its Windows size");

// Asks for the PDF file (through plat::SetPrintFileChooser); FALSE when cancelled. With PD_RETURNDC the record
// receives the printer DC, which the caller deletes with DeleteDC. With PD_RETURNDEFAULT nothing is asked: the
// DC is the printer's, to measure what a print would make (no document starts on it).
BOOL PrintDlgA(LPPRINTDLGA dialog);
#define PrintDlg PrintDlgA
// A job id above 0, or SP_ERROR when the file cannot be started. Each failure below leaves its reason in
// GetLastError (ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND, ERROR_DISK_FULL, ERROR_NOT_ENOUGH_MEMORY, ...).
int StartDocA(HDC dc, const DOCINFOA* document);
#define StartDoc StartDocA
int StartPage(HDC dc);
// SP_ERROR when the page could not be written.
int EndPage(HDC dc);
// Finishes the PDF and puts it in place; SP_ERROR when it could not be written (nothing is left behind).
int EndDoc(HDC dc);
// Drops the document: no file is left.
int AbortDoc(HDC dc);

namespace plat {

// Chooses the PDF file of a print (a file-system path): false when the user cancels. The default asks with a
// save dialog; tests and other front ends put their own in place (null restores the default).
using PrintFileChooser = std::function<bool(HWND owner, std::string& path)>;
void SetPrintFileChooser(PrintFileChooser chooser);

}  // namespace plat
