// The multi-line text editor. It has no window of its own: the windowless text services keep, edit and draw its
// text through its text host. As a message filter of its paint manager it gives them the window's mouse and
// keyboard messages that concern it; it reports "return" (Enter it does not keep) and "RichChange".
#pragma once
#include "foundation/Geometry.h"
#include "plat/richedit.h"
#include "plat/textserv.h"
#include "ui/controls/containers/UIContainer.h"

namespace SkyvaneLib {

class CTxtWinHost;

class CRichEditUI : public CContainerUI, public IMessageFilterUI {
 public:
  CRichEditUI();
  // A copy would share the children, the bars and the text host (the container's copy is deleted likewise).
  CRichEditUI(const CRichEditUI&) = delete;
  CRichEditUI& operator=(const CRichEditUI&) = delete;
  ~CRichEditUI() override;

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  UINT GetControlFlags() const override;

  bool IsWantTab() const;
  void SetWantTab(bool bWantTab = true);
  bool IsWantReturn() const;
  void SetWantReturn(bool bWantReturn = true);
  bool IsWantCtrlReturn() const;
  void SetWantCtrlReturn(bool bWantCtrlReturn = true);
  bool IsRich() const;
  void SetRich(bool bRich = true);
  bool IsReadOnly() const;
  void SetReadOnly(bool bReadOnly = true);
  bool GetWordWrap() const;
  void SetWordWrap(bool bWordWrap = true);
  int GetFont() const;
  void SetFont(int index);
  void SetFont(const char* pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  LONG GetWinStyle() const;
  void SetWinStyle(LONG lStyle);
  DWORD GetTextColor() const;
  void SetTextColor(DWORD dwTextColor);
  int GetLimitText() const;
  void SetLimitText(int iChars);

  long GetTextLength(DWORD dwFlags = GTL_DEFAULT) const;
  CStdString GetText() const override;
  void SetText(const char* pstrText) override;
  bool GetModify() const;
  void SetModify(bool bModified = true) const;
  void GetSel(CHARRANGE& cr) const;
  void GetSel(long& nStartChar, long& nEndChar) const;
  int SetSel(CHARRANGE& cr);
  int SetSel(long nStartChar, long nEndChar);
  void ReplaceSel(const char* lpszNewText, bool bCanUndo);
  void ReplaceSelW(LPCWSTR lpszNewText, bool bCanUndo = false);
  CStdString GetSelText() const;
  int SetSelAll();
  int SetSelNone();
  WORD GetSelectionType() const;
  bool GetZoom(int& nNum, int& nDen) const;
  bool SetZoom(int nNum, int nDen);
  bool SetZoomOff();
  bool GetAutoURLDetect() const;
  bool SetAutoURLDetect(bool bAutoDetect = true);
  DWORD GetEventMask() const;
  DWORD SetEventMask(DWORD dwEventMask);
  CStdString GetTextRange(long nStartChar, long nEndChar) const;
  void HideSelection(bool bHide = true, bool bChangeStyle = false);
  void ScrollCaret();
  int InsertText(long nInsertAfterChar, const char* lpstrText, bool bCanUndo = false);
  int AppendText(const char* lpstrText, bool bCanUndo = false);
  DWORD GetDefaultCharFormat(CHARFORMAT2A& cf) const;
  bool SetDefaultCharFormat(CHARFORMAT2A& cf);
  DWORD GetSelectionCharFormat(CHARFORMAT2A& cf) const;
  bool SetSelectionCharFormat(CHARFORMAT2A& cf);
  bool SetWordCharFormat(CHARFORMAT2A& cf);
  DWORD GetParaFormat(PARAFORMAT2& pf) const;
  bool SetParaFormat(PARAFORMAT2& pf);
  bool Redo();
  bool Undo();
  void Clear();
  void Copy();
  void Cut();
  void Paste();
  int GetLineCount() const;
  // At most nMaxLength characters of a line (1 to 65535; anything else gives the empty text).
  CStdString GetLine(int nIndex, int nMaxLength) const;
  int LineIndex(int nLine = -1) const;
  int LineLength(int nLine = -1) const;
  bool LineScroll(int nLines, int nChars = 0);
  CPoint GetCharPos(long lChar) const;
  long LineFromChar(long nIndex) const;
  CPoint PosFromChar(UINT nChar) const;
  int CharFromPos(CPoint pt) const;
  void EmptyUndoBuffer();
  UINT SetUndoLimit(UINT nLimit);
  long StreamIn(int nFormat, EDITSTREAM& es);
  long StreamOut(int nFormat, EDITSTREAM& es);

  void DoInit() override;
  // The text services answer S_FALSE without a host; Enter may be withheld from them (then "return").
  virtual HRESULT TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) const;
  IDropTarget* GetTxDropTarget();
  virtual bool OnTxViewChanged();
  virtual void OnTxNotify(DWORD iNotify, void* pv);

  void SetScrollPos(SIZE szPos) override;
  void LineUp() override;
  void LineDown() override;
  void PageUp() override;
  void PageDown() override;
  void HomeUp() override;
  void EndDown() override;
  void LineLeft() override;
  void LineRight() override;
  void PageLeft() override;
  void PageRight() override;
  void HomeLeft() override;
  void EndRight() override;

  SIZE EstimateSize(SIZE szAvailable) override;
  void SetPos(RECT rc) override;
  void DoEvent(tagTEventUI& event) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  void SetAttribute(const char* pstrName, const char* pstrValue) override;

  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 protected:
  // The text rectangle: the control less the inset and the visible bars.
  RECT TextRect(bool& bVertical) const;
  // The natural height of the text at a width.
  LONG NaturalHeight(int width) const;
  bool MouseMessageIsMine(UINT uMsg, WPARAM wParam, LPARAM lParam) const;
  void SendScroll(UINT msg, WORD code) const;

  CTxtWinHost* m_pTwh;
  bool m_bVScrollBarFixing;
  bool m_bWantTab;
  bool m_bWantReturn;
  bool m_bWantCtrlReturn;
  bool m_bRich;
  bool m_bReadOnly;
  bool m_bWordWrap;
  DWORD m_dwTextColor;
  int m_iFont;
  int m_iLimitText;
  LONG m_lTwhStyle;
};

}  // namespace SkyvaneLib
