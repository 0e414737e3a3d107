// The layer's windowless text services: what "CreateTextServices" of the built-in "msftedit.dll" makes. They
// keep UTF-16 plain text with one character format and one paragraph format, break it into lines at the
// host's client width, edit it from the keyboard, the mouse and the edit messages, and draw it into the DC the
// host gives. Everything of a window (caret, scroll bars, capture, invalidation, notifications) goes through the
// host, which owns the text services and outlives every call it makes on them.
#pragma once

#include <string>
#include <string_view>

#include "plat/textserv.h"
#include "richedit/text_doc.h"
#include "richedit/text_font.h"
#include "richedit/text_layout.h"

namespace plat::richedit {

inline bool Inside(const RECT& rc, POINT pt) {
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

class TextServices final : public ITextServices {
 public:
  explicit TextServices(ITextHost* host);
  TextServices(const TextServices&) = delete;
  TextServices& operator=(const TextServices&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) override;
  HRESULT TxDraw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcDraw,
                 HDC hicTargetDev, LPCRECTL lprcBounds, LPCRECTL lprcWBounds, LPRECT lprcUpdate,
                 BOOL(CALLBACK* pfnContinue)(DWORD), DWORD dwContinue, LONG lViewId) override;
  HRESULT TxGetHScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) override;
  HRESULT TxGetVScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) override;
  HRESULT OnTxSetCursor(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcDraw,
                        HDC hicTargetDev, LPCRECT lprcClient, INT x, INT y) override;
  HRESULT TxQueryHitPoint(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcDraw,
                          HDC hicTargetDev, LPCRECT lprcClient, INT x, INT y, DWORD* pHitResult) override;
  HRESULT OnTxInPlaceActivate(LPCRECT prcClient) override;
  HRESULT OnTxInPlaceDeactivate() override;
  HRESULT OnTxUIActivate() override;
  HRESULT OnTxUIDeactivate() override;
  HRESULT TxGetText(BSTR* pbstrText) override;
  HRESULT TxSetText(LPCWSTR pszText) override;
  HRESULT TxGetCurTargetX(LONG* px) override;
  HRESULT TxGetBaseLinePos(LONG* pBaseLinePos) override;
  HRESULT TxGetNaturalSize(DWORD dwAspect, HDC hdcDraw, HDC hicTargetDev, DVTARGETDEVICE* ptd, DWORD dwMode,
                           const SIZEL* psizelExtent, LONG* pwidth, LONG* pheight) override;
  HRESULT TxGetDropTarget(IDropTarget** ppDropTarget) override;
  HRESULT OnTxPropertyBitsChange(DWORD dwMask, DWORD dwBits) override;
  HRESULT TxGetCachedSize(DWORD* pdwWidth, DWORD* pdwHeight) override;

 private:
  ~TextServices();

  // Host properties (text_services.cpp).
  // Reads what the mask says changed; true when the lines must be broken again.
  bool ReadFormats(DWORD mask);
  void ReadClient();
  bool Has(DWORD bit) const { return (props_ & bit) != 0; }
  bool Multiline() const { return Has(TXTBIT_MULTILINE); }
  bool Password() const { return Has(TXTBIT_USEPASSWORD); }
  char16_t Mask() const;
  void Notify(DWORD code, void* data);

  // Messages (text_messages.cpp): one handler per family, each true when it knew the message.
  bool LineMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& res);
  bool SelectionMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& res);
  bool EditMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& res);
  bool ViewMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& res);
  bool FormatMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& res);
  bool TransferMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& res);
  bool InputMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& res);

  // Editing (text_edit.cpp).
  // Line breaks of any kind become CR; a single-line text keeps its first line only.
  std::u16string Normalize(std::u16string_view text) const;
  // Replaces [from, to) with as much of text as the maximum length lets in; false when nothing changed.
  bool Replace(long from, long to, std::u16string_view text, UndoKind kind);
  void Changed(const Change& change);
  bool Editable() const { return !Has(TXTBIT_READONLY); }
  void TypeText(std::u16string_view text);
  void DeleteBack(bool word);
  void DeleteForward(bool word);
  void Copy();
  void Cut();
  void Paste();
  bool UndoOrRedo(bool redo);

  // Keyboard and mouse (text_input.cpp).
  bool OnKeyDown(WPARAM vk);
  void OnChar(char32_t cp);
  // Sets the selection, repaints what it changed and keeps the caret in view.
  void Select(long anchor, long caret, bool keepColumn = false);
  void MoveCaret(long pos, bool extend, bool keepColumn = false);
  void VerticalMove(int lines, bool extend);
  void OnButtonDown(POINT pt, bool shift, bool dbl);
  void OnMouseMove(POINT pt);
  void OnWheel(WPARAM wp);
  void SetFocused(bool focused);

  // View (text_view.cpp).
  Shape CurrentShape();
  void Relayout();
  int LineHeight() const { return font_.Height(); }
  int ContentHeight() const { return layout_.Count() * LineHeight(); }
  int TextWidth() const;
  int ClientWidth() const { return client_.right - client_.left; }
  int ClientHeight() const { return client_.bottom - client_.top; }
  // Where a line starts from the left of the text area: its alignment in the client width.
  int AlignOffset(int line) const;
  POINT PosOf(long cp);
  long CharFromPoint(POINT pt);
  void ScrollTo(int x, int y);
  void ScrollToCaret();
  void ScrollBy(UINT msg, WORD code, int thumb);
  void UpdateScrollBars();
  void PlaceCaret();
  void InvalidateLines(int first, int last);
  void InvalidateAll();
  void SetZoom(int num, int den);
  // After a change of format, zoom or property: the lines broken again when asked, a caret of the new height
  // when asked, the bars, the scroll position kept in range, and everything repainted.
  void Refresh(bool relayout, bool newCaret);
  void Paint(HDC dc, const RECT& bounds, const RECT& update);
  void PaintLine(HDC dc, const Shape& shape, int line, int x, int y, bool showSelection);

  // Text in and out (text_transfer.cpp).
  LRESULT StreamIn(WPARAM format, EDITSTREAM* es);
  LRESULT StreamOut(WPARAM format, EDITSTREAM* es);
  LRESULT GetTextEx(const GETTEXTEX* gt, void* buffer);
  LRESULT GetTextLengthEx(const GETTEXTLENGTHEX* gtl);
  LRESULT GetCharFormat(WPARAM scope, void* cf);
  LRESULT SetCharFormat(WPARAM scope, const void* cf);
  LRESULT GetParaFormat(void* pf);
  LRESULT SetParaFormat(const void* pf);

  ITextHost* host_;  // owns the text services
  ULONG refs_ = 1;
  TextDoc doc_;
  Layout layout_;
  TextFont font_;
  CHARFORMAT2W cf_{};
  PARAFORMAT2 pf_{};
  DWORD props_ = 0;
  DWORD scrollBars_ = 0;
  DWORD maxLength_ = 32767;
  TXTBACKSTYLE back_ = TXTBACK_OPAQUE;
  char16_t passwordChar_ = 0;
  RECT client_{};
  int dpi_ = 96;
  int zoomNum_ = 0, zoomDen_ = 0;
  int scrollX_ = 0, scrollY_ = 0;
  int shownRangeV_ = -1, shownRangeH_ = -1, shownPosV_ = -1, shownPosH_ = -1;
  int column_ = -1;  // the x up and down keep to
  DWORD eventMask_ = 0;
  DWORD langOptions_ = 0;
  bool modified_ = false;
  bool focused_ = false;
  bool active_ = false;
  bool selectionHidden_ = false;
  bool autoUrl_ = false;
  bool dragging_ = false;
  bool caretShown_ = false;
};

}  // namespace plat::richedit

// The entry point of the built-in "msftedit.dll" (reached through LoadLibraryA and GetProcAddress).
HRESULT CreateTextServices(IUnknown* punkOuter, ITextHost* pITextHost, IUnknown** ppUnk);
