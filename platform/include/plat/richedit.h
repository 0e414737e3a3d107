// The rich edit messages, notifications and records that the rich edit control sends to the layer's text
// services. The records keep their Windows sizes.
#pragma once

#include "plat/winconst.h"
#include "plat/wintypes.h"

// LCID is a 32-bit DWORD here, so the lcid fields of CHARFORMAT2A and CHARFORMAT2W take four
// bytes, which the size checks at the end depend on.
typedef DWORD LCID;

// Messages beyond the plain edit control's.
#define EM_CANPASTE (WM_USER + 50)
// Each number is WM_USER plus the Windows offset, so a caller written against Windows sends the
// same value; offsets in the gaps (51, 56, 57, ...) are simply not defined here.
#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXLIMITTEXT (WM_USER + 53)
#define EM_EXLINEFROMCHAR (WM_USER + 54)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_GETCHARFORMAT (WM_USER + 58)
#define EM_GETEVENTMASK (WM_USER + 59)
#define EM_GETPARAFORMAT (WM_USER + 61)
#define EM_GETSELTEXT (WM_USER + 62)
#define EM_HIDESELECTION (WM_USER + 63)
#define EM_REQUESTRESIZE (WM_USER + 65)
#define EM_SELECTIONTYPE (WM_USER + 66)
#define EM_SETCHARFORMAT (WM_USER + 68)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_SETPARAFORMAT (WM_USER + 71)
#define EM_STREAMIN (WM_USER + 73)
#define EM_STREAMOUT (WM_USER + 74)
#define EM_GETTEXTRANGE (WM_USER + 75)
#define EM_SETUNDOLIMIT (WM_USER + 82)
#define EM_REDO (WM_USER + 84)
#define EM_CANREDO (WM_USER + 85)
#define EM_STOPGROUPTYPING (WM_USER + 88)
#define EM_AUTOURLDETECT (WM_USER + 91)
#define EM_GETAUTOURLDETECT (WM_USER + 92)
#define EM_GETTEXTEX (WM_USER + 94)
#define EM_GETTEXTLENGTHEX (WM_USER + 95)
#define EM_SETLANGOPTIONS (WM_USER + 120)
#define EM_GETLANGOPTIONS (WM_USER + 121)
#define EM_GETZOOM (WM_USER + 224)
#define EM_SETZOOM (WM_USER + 225)
#ifndef EM_LINESCROLL
// Defined only when the plain edit control's constants have not already given it, so the two
// definitions never clash.
#define EM_LINESCROLL 0x00B6
#endif

// Notifications through the host (ITextHost::TxNotify).
#define EN_MSGFILTER 0x0700
// The pv of EN_REQUESTRESIZE is a REQRESIZE record; this notification pairs with the
// ENM_REQUESTRESIZE bit of the event mask.
#define EN_REQUESTRESIZE 0x0701
#define EN_SELCHANGE 0x0702

// Event mask bits.
#define ENM_NONE 0x00000000
// These bits are ORed into the EM_SETEVENTMASK value; ENM_NONE is zero, the mask with no
// notification asked for.
#define ENM_CHANGE 0x00000001
#define ENM_UPDATE 0x00000002
#define ENM_SCROLL 0x00000004
#define ENM_KEYEVENTS 0x00010000
#define ENM_MOUSEEVENTS 0x00020000
#define ENM_REQUESTRESIZE 0x00040000
#define ENM_SELCHANGE 0x00080000

// Styles of the rich edit (ES_NUMBER's bit).
#define ES_DISABLENOSCROLL 0x00002000L
#define ES_SAVESEL 0x00008000L

// Which text a format message applies to.
#define SCF_DEFAULT 0x0000
// SCF_DEFAULT is zero, the absence of every other bit, so it has to be tested by equality, not
// with &.
#define SCF_SELECTION 0x0001
#define SCF_WORD 0x0002
#define SCF_ALL 0x0004

// CFM_ bits mark which fields or effects of a format record are valid in dwMask; a low CFE_ bit in
// dwEffects has the same value as its CFM_ bit (CFE_BOLD and CFM_BOLD are both 1).
#define CFM_BOLD 0x00000001
#define CFM_ITALIC 0x00000002
#define CFM_UNDERLINE 0x00000004
#define CFM_STRIKEOUT 0x00000008
#define CFM_PROTECTED 0x00000010
#define CFM_LINK 0x00000020
#define CFM_SIZE 0x80000000
// CFM_COLOR shares its bit with CFE_AUTOCOLOR, and CFM_BACKCOLOR with CFE_AUTOBACKCOLOR: with the
// mask bit set, the same bit in dwEffects picks the automatic colour over crTextColor or
// crBackColor.
#define CFM_COLOR 0x40000000
#define CFM_FACE 0x20000000
#define CFM_OFFSET 0x10000000
#define CFM_CHARSET 0x08000000
#define CFM_BACKCOLOR 0x04000000
#define CFM_WEIGHT 0x00400000
// Because CFM_COLOR is part of CFM_EFFECTS, asking for the effects also asks for the text colour.
#define CFM_EFFECTS (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK)
// CFM_ALL leaves out CFM_BACKCOLOR and CFM_WEIGHT, whose fields exist only in the CHARFORMAT2
// records.
#define CFM_ALL (CFM_EFFECTS | CFM_SIZE | CFM_FACE | CFM_OFFSET | CFM_CHARSET)

#define CFE_BOLD 0x00000001
#define CFE_ITALIC 0x00000002
#define CFE_UNDERLINE 0x00000004
#define CFE_STRIKEOUT 0x00000008
#define CFE_PROTECTED 0x00000010
#define CFE_LINK 0x00000020
#define CFE_AUTOBACKCOLOR 0x04000000
#define CFE_AUTOCOLOR 0x40000000

#define PFM_STARTINDENT 0x00000001
#define PFM_RIGHTINDENT 0x00000002
#define PFM_OFFSET 0x00000004
#define PFM_ALIGNMENT 0x00000008
#define PFM_TABSTOPS 0x00000010
#define PFM_NUMBERING 0x00000020
#define PFM_OFFSETINDENT 0x80000000
#define PFM_RTLPARA 0x00010000
#define PFM_ALL (PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_ALIGNMENT | PFM_TABSTOPS | PFM_NUMBERING | \
                 PFM_OFFSETINDENT | PFM_RTLPARA)

#define PFA_LEFT 1
#define PFA_RIGHT 2
#define PFA_CENTER 3
// rgxTabs always holds 32 LONGs; cTabCount tells how many of them are in use.
#define MAX_TAB_STOPS 32

// Stream formats.
#define SF_TEXT 0x0001
// SF_RTFNOOBJS equals SF_TEXT | SF_RTF; SF_UNICODE and SFF_SELECTION are flags ORed onto one
// format, e.g. SF_TEXT | SF_UNICODE is 0x0011.
#define SF_RTF 0x0002
#define SF_RTFNOOBJS 0x0003
#define SF_TEXTIZED 0x0004
#define SF_UNICODE 0x0010
#define SFF_SELECTION 0x8000

// EM_SELECTIONTYPE.
#define SEL_EMPTY 0x0000
// SEL_EMPTY is zero, so an empty selection has no bit and is tested by equality.
#define SEL_TEXT 0x0001
#define SEL_MULTICHAR 0x0004

// EM_GETTEXTEX and EM_GETTEXTLENGTHEX.
#define GT_DEFAULT 0
// Apart from the zero defaults these are bits to combine, e.g. GTL_PRECISE | GTL_NUMCHARS is 10.
#define GT_USECRLF 1
#define GT_SELECTION 2
#define GTL_DEFAULT 0
#define GTL_USECRLF 1
#define GTL_PRECISE 2
#define GTL_CLOSE 4
#define GTL_NUMCHARS 8
#define GTL_NUMBYTES 16
#ifndef CP_ACP
#define CP_ACP 0
#endif
// CP_WINUNICODE in GETTEXTEX.codepage asks for UTF-16 text; CP_ACP is guarded like EM_LINESCROLL.
#define CP_WINUNICODE 1200

// The kinds of change an EN_CHANGE carries.
#define CN_GENERIC 0
// The non-zero kinds are separate bits of CHANGENOTIFY.dwChangeType, so one notification can carry
// several.
#define CN_TEXTCHANGED 1
#define CN_NEWUNDO 2
#define CN_NEWREDO 4

typedef struct _charrange {
  LONG cpMin;
  LONG cpMax;
} CHARRANGE;
// Two 32-bit character positions, cpMin then cpMax, as in the Windows record.
static_assert(sizeof(CHARRANGE) == 8);

typedef struct _textrangew {
  CHARRANGE chrg;
  LPWSTR lpstrText;
} TEXTRANGEW;

// dwCookie is the EDITSTREAM's own cookie passed back; pbBuff has room for cb bytes and *pcb
// receives the number actually moved.
typedef DWORD(CALLBACK* EDITSTREAMCALLBACK)(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb);

typedef struct _editstream {
  DWORD_PTR dwCookie;
  DWORD dwError;
  EDITSTREAMCALLBACK pfnCallback;
} EDITSTREAM;

// cb is the size in bytes of the buffer that receives the text; lpDefaultChar and lpUsedDefChar
// matter only for a narrow code page.
typedef struct _gettextex {
  DWORD cb;
  DWORD flags;
  UINT codepage;
  LPCSTR lpDefaultChar;
  LPBOOL lpUsedDefChar;
} GETTEXTEX;

typedef struct _gettextlengthex {
  DWORD flags;
  UINT codepage;
} GETTEXTLENGTHEX;

typedef struct _changenotify {
  DWORD dwChangeType;
  void* pvCookieData;
} CHANGENOTIFY;

// Starting with NMHDR lets the record be read as a plain notification header first.
typedef struct _reqresize {
  NMHDR nmhdr;
  RECT rc;
} REQRESIZE;

typedef struct _charformatw {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  WCHAR szFaceName[LF_FACESIZE];
} CHARFORMATW;

typedef struct _charformat2a {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  char szFaceName[LF_FACESIZE];
  WORD wWeight;
  SHORT sSpacing;
  COLORREF crBackColor;
  LCID lcid;
  DWORD dwReserved;
  SHORT sStyle;
  WORD wKerning;
  BYTE bUnderlineType;
  BYTE bAnimation;
  BYTE bRevAuthor;
  BYTE bReserved1;
} CHARFORMAT2A;

typedef struct _charformat2w {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  WCHAR szFaceName[LF_FACESIZE];
  WORD wWeight;
  SHORT sSpacing;
  COLORREF crBackColor;
  LCID lcid;
  DWORD dwReserved;
  SHORT sStyle;
  WORD wKerning;
  BYTE bUnderlineType;
  BYTE bAnimation;
  BYTE bRevAuthor;
  BYTE bReserved1;
} CHARFORMAT2W;

typedef struct _paraformat {
  UINT cbSize;
  DWORD dwMask;
  WORD wNumbering;
  WORD wEffects;
  LONG dxStartIndent;
  LONG dxRightIndent;
  LONG dxOffset;
  WORD wAlignment;
  SHORT cTabCount;
  LONG rgxTabs[MAX_TAB_STOPS];
} PARAFORMAT;

typedef struct _paraformat2 {
  UINT cbSize;
  DWORD dwMask;
  WORD wNumbering;
  WORD wEffects;
  LONG dxStartIndent;
  LONG dxRightIndent;
  LONG dxOffset;
  WORD wAlignment;
  SHORT cTabCount;
  LONG rgxTabs[MAX_TAB_STOPS];
  LONG dySpaceBefore;
  LONG dySpaceAfter;
  LONG dyLineSpacing;
  SHORT sStyle;
  BYTE bLineSpacingRule;
  BYTE bOutlineLevel;
  WORD wShadingWeight;
  WORD wShadingStyle;
  WORD wNumberingStart;
  WORD wNumberingStyle;
  WORD wNumberingTab;
  WORD wBorderSpace;
  WORD wBorderWidth;
  WORD wBorders;
} PARAFORMAT2;

// Worked layout of CHARFORMATW: six four-byte fields (24), two bytes (26), 32 WCHARs (90), padded
// to 92; the A variant has 32 chars (58), then aligns crBackColor at 64 and ends at 84; the W
// variant aligns it at 96 and ends at 116.
static_assert(sizeof(CHARFORMATW) == 92);
static_assert(sizeof(CHARFORMAT2A) == 84);
static_assert(sizeof(CHARFORMAT2W) == 116);
// PARAFORMAT: 24 bytes up to wAlignment, 4 for wAlignment and cTabCount, 128 for the tabs, giving
// 156; PARAFORMAT2 adds three LONGs, two bytes after sStyle and eight WORDs, 32 bytes in all,
// giving 188.
static_assert(sizeof(PARAFORMAT) == 156);
static_assert(sizeof(PARAFORMAT2) == 188);
