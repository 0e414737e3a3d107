// The base of every control: name and text, place in the tree, geometry, flags, appearance, five delegate lists,
// the skin attributes all controls share, painting in layers and default event handling.
#pragma once
#include <climits>

#include "ui/core/UIDelegate.h"
#include "ui/core/UIManager.h"

namespace SkyvaneLib {

// Search flags of FindControl.
#define UIFIND_ALL 0x00000000
#define UIFIND_VISIBLE 0x00000001
#define UIFIND_ENABLED 0x00000002
#define UIFIND_HITTEST 0x00000004
#define UIFIND_TOP_FIRST 0x00000008
#define UIFIND_ME_FIRST 0x80000000

// Bits of GetControlFlags.
#define UIFLAG_TABSTOP 0x00000001
#define UIFLAG_SETCURSOR 0x00000002
#define UIFLAG_WANTRETURN 0x00000004

typedef struct tagTRelativePosUI {
  bool bRelative;
  SIZE szParent;
  int nMoveXPercent;
  int nMoveYPercent;
  int nZoomXPercent;
  int nZoomYPercent;
} TRelativePosUI;

typedef CControlUI*(CALLBACK* FINDCONTROLPROC)(CControlUI*, LPVOID);

class CControlUI {
 public:
  CControlUI();
  CControlUI(const CControlUI&) = default;
  CControlUI& operator=(const CControlUI&) = default;
  virtual ~CControlUI();

  virtual CStdString GetName() const;
  virtual void SetName(const char* pstrName);
  virtual const char* GetClass() const;
  virtual LPVOID GetInterface(const char* pstrName);
  virtual UINT GetControlFlags() const;
  virtual bool Activate();
  virtual CPaintManagerUI* GetManager() const;
  virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true);
  virtual CControlUI* GetParent() const;
  virtual CStdString GetText() const;
  virtual void SetText(const char* pstrText);

  // Appearance.
  DWORD GetBkColor() const;
  void SetBkColor(DWORD dwBackColor);
  DWORD GetBkColor2() const;
  void SetBkColor2(DWORD dwBackColor);
  DWORD GetBkColor3() const;
  void SetBkColor3(DWORD dwBackColor);
  const char* GetBkImage();
  void SetBkImage(const char* pStrImage);
  DWORD GetBorderColor() const;
  void SetBorderColor(DWORD dwBorderColor);
  DWORD GetFocusBorderColor() const;
  void SetFocusBorderColor(DWORD dwBorderColor);
  bool IsColorHSL() const;
  void SetColorHSL(bool bColorHSL);
  int GetBorderSize() const;
  void SetBorderSize(int nSize);
  SIZE GetBorderRound() const;
  void SetBorderRound(SIZE cxyRound);
  bool DrawImage(HDC hDC, const char* pStrImage, const char* pStrModify = nullptr);

  // Geometry.
  virtual const RECT& GetPos() const;
  virtual void SetPos(RECT rc);
  virtual int GetWidth() const;
  virtual int GetHeight() const;
  virtual int GetX() const;
  virtual int GetY() const;
  virtual RECT GetPadding() const;
  virtual void SetPadding(RECT rcPadding);
  virtual SIZE GetFixedXY() const;
  virtual void SetFixedXY(SIZE szXY);
  virtual int GetFixedWidth() const;
  virtual void SetFixedWidth(int cx);
  virtual int GetFixedHeight() const;
  virtual void SetFixedHeight(int cy);
  virtual int GetMinWidth() const;
  virtual void SetMinWidth(int cx);
  virtual int GetMaxWidth() const;
  virtual void SetMaxWidth(int cx);
  virtual int GetMinHeight() const;
  virtual void SetMinHeight(int cy);
  virtual int GetMaxHeight() const;
  virtual void SetMaxHeight(int cy);
  virtual void SetRelativePos(SIZE szMove, SIZE szZoom);
  virtual void SetRelativeParentSize(SIZE sz);
  virtual TRelativePosUI GetRelativePos() const;
  virtual bool IsRelativePos() const;

  // Tooltip, shortcut, menu, user data.
  virtual CStdString GetToolTip() const;
  virtual void SetToolTip(const char* pstrText);
  virtual char GetShortcut() const;
  virtual void SetShortcut(char ch);
  virtual bool IsContextMenuUsed() const;
  virtual void SetContextMenuUsed(bool bMenuUsed);
  virtual const CStdString& GetUserData();
  virtual void SetUserData(const char* pstrText);
  virtual UINT_PTR GetTag() const;
  virtual void SetTag(UINT_PTR pTag);

  // State.
  virtual bool IsVisible() const;
  virtual void SetVisible(bool bVisible = true);
  virtual void SetInternVisible(bool bVisible = true);
  virtual bool IsEnabled() const;
  virtual void SetEnabled(bool bEnable = true);
  virtual bool IsMouseEnabled() const;
  virtual void SetMouseEnabled(bool bEnable = true);
  virtual bool IsFocused() const;
  virtual void SetFocus();
  virtual bool IsFloat() const;
  virtual void SetFloat(bool bFloat = true);

  virtual CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags);

  void Invalidate();
  bool IsUpdateNeeded() const;
  void NeedUpdate();
  void NeedParentUpdate();
  DWORD GetAdjustColor(DWORD dwColor);

  virtual void Init();
  virtual void DoInit();

  virtual void Event(tagTEventUI& event);
  virtual void DoEvent(tagTEventUI& event);

  virtual void SetAttribute(const char* pstrName, const char* pstrValue);
  CControlUI* ApplyAttributeList(const char* pstrList);

  virtual SIZE EstimateSize(SIZE szAvailable);

  virtual void DoPaint(HDC hDC, const RECT& rcPaint);
  virtual void PaintBkColor(HDC hDC);
  virtual void PaintBkImage(HDC hDC);
  virtual void PaintStatusImage(HDC hDC);
  virtual void PaintText(HDC hDC);
  virtual void PaintBorder(HDC hDC);

  virtual void DoPostPaint(HDC hDC, const RECT& rcPaint);

 public:
  CEventSource OnInit;
  CEventSource OnDestroy;
  CEventSource OnSize;
  CEventSource OnEvent;
  CEventSource OnNotify;

 protected:
  CPaintManagerUI* m_pManager;
  CControlUI* m_pParent;
  CStdString m_sName;
  bool m_bUpdateNeeded;
  bool m_bMenuUsed;
  RECT m_rcItem;
  RECT m_rcPadding;
  SIZE m_cXY;
  int m_cxFixed;
  int m_cyFixed;
  int m_cxMin;
  int m_cyMin;
  int m_cxMax;
  int m_cyMax;
  bool m_bVisible;
  bool m_bInternVisible;
  bool m_bEnabled;
  bool m_bMouseEnabled;
  bool m_bFocused;
  bool m_bFloat;
  bool m_bSetPos;  // guards OnSize against a resize from inside its own delegates
  TRelativePosUI m_tRelativePos;

  CStdString m_sText;
  CStdString m_sToolTip;
  char m_chShortcut;
  CStdString m_sUserData;
  UINT_PTR m_pTag;

  DWORD m_dwBackColor;
  DWORD m_dwBackColor2;
  DWORD m_dwBackColor3;
  CStdString m_sBkImage;
  DWORD m_dwBorderColor;
  DWORD m_dwFocusBorderColor;
  bool m_bColorHSL;
  int m_nBorderSize;
  SIZE m_cxyBorderRound;
  RECT m_rcPaint;
};

// Rectangle helpers of the framework (right and bottom edges excluded).
bool UIIntersectRect(RECT* out, const RECT* a, const RECT* b);
bool UIUnionRect(RECT* out, const RECT* a, const RECT* b);
bool UIIsRectEmpty(const RECT* rc);
bool UIPtInRect(const RECT* rc, POINT pt);
// Lengths and coordinates of a skin are read within +-UI_MAX_SKIN_LENGTH and a control's rectangle is kept within
// +-UI_MAX_COORD: far beyond any screen, and small enough that the sums and differences of one control's geometry
// stay within int. What adds up over many children (layouts) or meets a value of any size (scroll positions,
// ranges, steps) is reckoned in 64 bits and brought back with UIClampInt.
enum { UI_MAX_SKIN_LENGTH = 1 << 24, UI_MAX_COORD = 1 << 28 };
// A 64-bit result brought back into int, stopping at its ends.
inline int UIClampInt(long long v) { return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v); }
// A decimal integer of a skin value as atoi reads it (blanks, a sign, the digits up to another character), except
// that a number beyond int stops at INT_MIN or INT_MAX instead of wrapping: values, steps, ranges, indexes.
int UIReadInt(const char* p);
// A length or coordinate of a skin, read as UIReadInt and kept within +-UI_MAX_SKIN_LENGTH.
int UIReadLength(const char* p);
// Reads up to `count` lengths or coordinates of a skin value (as UIReadLength), each starting one character
// after the end of the previous one; missing numbers are 0 and nothing past the end of the text is read.
void UIReadInts(const char* p, int* out, int count);
// A skin colour: hexadecimal AARRGGBB after one optional "#"; with skipBlanks, spaces, tabs and line ends
// before it are skipped first (background colours allow them, border colours do not).
DWORD UIReadColor(const char* p, bool skipBlanks = false);
// A skin boolean: exactly "true".
bool UIIsTrue(const char* p);

}  // namespace SkyvaneLib
