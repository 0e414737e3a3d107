// A text host for the text services' tests: it answers from plain fields and records what the text services
// ask of it (scroll bars, caret, capture, invalidation, notifications).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "plat/gdi.h"
#include "plat/textserv.h"
#include "plat/user.h"

// The text services call back into this host for everything they need. It answers from the public
// fields, which a test may change between calls, and records each scroll range, vertical position,
// notification, invalidation, capture and caret change in the fields below. AddRef and Release
// always return 1 and free nothing, so the host lives as long as the test's own variable.
// QueryInterface refuses every interface.
class FakeTextHost : public ITextHost {
 public:
  FakeTextHost() {
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_ALL;
    cf.yHeight = 200;  // 10 points: 13 pixels at 96 dots per inch
    const char16_t face[] = u"DejaVu Sans";
    // Copies the face name with its terminating zero. Its 12 UTF-16 units fit the 32-unit
    // szFaceName.
    std::memcpy(cf.szFaceName, face, sizeof face);
    pf.cbSize = sizeof pf;
    pf.dwMask = PFM_ALL;
    pf.wAlignment = PFA_LEFT;
  }

  // Holds one entry per TxNotify: the code and whether a data pointer came with it. The data
  // itself is not kept.
  struct Note {
    DWORD code;
    bool withData;
  };
  // Holds one entry per TxSetScrollRange, in call order, with min narrowed to int.
  struct Range {
    int bar, min, max;
  };

  RECT client{0, 0, 200, 100};
  // TxGetPropertyBits answers with bits & mask. With these defaults, a mask of TXTBIT_MULTILINE |
  // TXTBIT_READONLY gets back only TXTBIT_MULTILINE.
  DWORD bits = TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_WORDWRAP;
  DWORD maxLength = 32767;
  DWORD scrollBars = 0;
  TXTBACKSTYLE back = TXTBACK_OPAQUE;
  char password = 0;
  CHARFORMAT2W cf{};
  PARAFORMAT2 pf{};
  std::vector<Note> notes;
  std::vector<Range> ranges;
  std::vector<int> positions;  // SB_VERT positions
  int invalidations = 0;
  bool captured = false;
  bool caretShown = false;
  // Stays at (-1, -1) until the services first place the caret.
  POINT caret{-1, -1};

  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  // The host has no device context, so any caller asking it for one gets null.
  HDC TxGetDC() override { return nullptr; }
  INT TxReleaseDC(HDC) override { return 1; }
  BOOL TxShowScrollBar(INT, BOOL) override { return TRUE; }
  BOOL TxEnableScrollBar(INT, INT) override { return TRUE; }
  BOOL TxSetScrollRange(INT bar, LONG min, INT max, BOOL) override {
    ranges.push_back(Range{bar, static_cast<int>(min), max});
    return TRUE;
  }
  BOOL TxSetScrollPos(INT bar, INT pos, BOOL) override {
    if (bar == SB_VERT) positions.push_back(pos);
    return TRUE;
  }
  void TxInvalidateRect(LPCRECT, BOOL) override { ++invalidations; }
  void TxViewChange(BOOL) override {}
  // A newly created caret starts hidden; only TxShowCaret(TRUE) sets caretShown.
  BOOL TxCreateCaret(HBITMAP, INT, INT) override {
    caretShown = false;
    return TRUE;
  }
  BOOL TxShowCaret(BOOL show) override {
    // Any nonzero BOOL counts as shown.
    caretShown = show != FALSE;
    return TRUE;
  }
  BOOL TxSetCaretPos(INT x, INT y) override {
    caret = POINT{x, y};
    return TRUE;
  }
  BOOL TxSetTimer(UINT, UINT) override { return TRUE; }
  void TxKillTimer(UINT) override {}
  void TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) override {}
  void TxSetCapture(BOOL capture) override { captured = capture != FALSE; }
  void TxSetFocus() override {}
  void TxSetCursor(HCURSOR, BOOL) override {}
  BOOL TxScreenToClient(LPPOINT) override { return TRUE; }
  BOOL TxClientToScreen(LPPOINT) override { return TRUE; }
  HRESULT TxActivate(LONG*) override { return S_OK; }
  HRESULT TxDeactivate(LONG) override { return S_OK; }
  HRESULT TxGetClientRect(LPRECT prc) override {
    *prc = client;
    return S_OK;
  }
  HRESULT TxGetViewInset(LPRECT prc) override {
    *prc = RECT{0, 0, 0, 0};
    return S_OK;
  }
  HRESULT TxGetCharFormat(const CHARFORMATW** ppCF) override {
    *ppCF = reinterpret_cast<const CHARFORMATW*>(&cf);
    return S_OK;
  }
  HRESULT TxGetParaFormat(const PARAFORMAT** ppPF) override {
    *ppPF = reinterpret_cast<const PARAFORMAT*>(&pf);
    return S_OK;
  }
  COLORREF TxGetSysColor(int index) override { return GetSysColor(index); }
  HRESULT TxGetBackStyle(TXTBACKSTYLE* style) override {
    *style = back;
    return S_OK;
  }
  HRESULT TxGetMaxLength(DWORD* length) override {
    *length = maxLength;
    return S_OK;
  }
  HRESULT TxGetScrollBars(DWORD* bars) override {
    *bars = scrollBars;
    return S_OK;
  }
  HRESULT TxGetPasswordChar(char* pch) override {
    *pch = password;
    return S_OK;
  }
  HRESULT TxGetAcceleratorPos(LONG* pcp) override {
    *pcp = -1;
    return S_OK;
  }
  HRESULT TxGetExtent(LPSIZEL extent) override {
    *extent = SIZEL{0, 0};
    return S_OK;
  }
  HRESULT OnTxCharFormatChange(const CHARFORMATW*) override { return S_OK; }
  HRESULT OnTxParaFormatChange(const PARAFORMAT*) override { return S_OK; }
  HRESULT TxGetPropertyBits(DWORD mask, DWORD* out) override {
    *out = bits & mask;
    return S_OK;
  }
  HRESULT TxNotify(DWORD code, void* pv) override {
    notes.push_back(Note{code, pv != nullptr});
    return S_OK;
  }
  HIMC TxImmGetContext() override { return nullptr; }
  void TxImmReleaseContext(HIMC) override {}
  HRESULT TxGetSelectionBarWidth(LONG* width) override {
    *width = 0;
    return S_OK;
  }
};

// Text services made through the built-in library's entry point for a host, released at the end.
class TextEngine {
 public:
  // Loads the library and creates services with no outer object. If the entry point is missing or
  // creation fails, ts stays null. Otherwise the IUnknown is queried for ITextServices and then
  // released, leaving ts as the only reference the engine holds.
  explicit TextEngine(FakeTextHost& host) {
    HMODULE module = LoadLibraryA("msftedit.dll");
    auto create = reinterpret_cast<PCreateTextServices>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateTextServices")));
    IUnknown* unknown = nullptr;
    if (create && create(nullptr, &host, &unknown) == S_OK) {
      unknown->QueryInterface(IID_ITextServices, reinterpret_cast<void**>(&ts));
      unknown->Release();
    }
  }
  ~TextEngine() {
    if (ts) ts->Release();
  }
  // Copying is forbidden because a copy would release ts a second time.
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  // Keeps the call's HRESULT in last and returns the message's own result.
  LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
    LRESULT res = 0;
    last = ts->TxSendMessage(msg, wp, lp, &res);
    return res;
  }
  void SetText(const std::u16string& text) { ts->TxSetText(text.c_str()); }
  std::u16string Text() {
    BSTR b = nullptr;
    ts->TxGetText(&b);
    // A null BSTR gives an empty string. The length comes from SysStringLen, so embedded zeros
    // survive.
    std::u16string s(b ? b : u"", b ? SysStringLen(b) : 0);
    SysFreeString(b);
    return s;
  }
  // Each UTF-16 unit is sent alone. \r goes as a VK_RETURN key-down, units below 0x100 as WM_CHAR,
  // and all others as WM_UNICHAR. For example, u"é€" sends WM_CHAR 0xE9 and then WM_UNICHAR
  // 0x20AC, and each half of a surrogate pair goes separately.
  void Type(const std::u16string& text) {
    for (char16_t c : text) {
      if (c == u'\r') Send(WM_KEYDOWN, VK_RETURN);
      else if (c < 0x100) Send(WM_CHAR, c);
      else Send(WM_UNICHAR, c);
    }
  }
  void Select(LONG from, LONG to) {
    CHARRANGE cr{from, to};
    Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr));
  }
  // Tells the services which property bits changed (mask) and what their new values are (bits).
  void Change(DWORD mask, DWORD bits) { ts->OnTxPropertyBitsChange(mask, bits); }

  ITextServices* ts = nullptr;
  HRESULT last = S_OK;
};
