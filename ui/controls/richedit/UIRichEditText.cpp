// The rich edit control's text operations: each one message to the text services. Narrow texts cross in the
// ANSI code page; without a host nothing is sent and the answers are 0, false or the empty text.
#include <algorithm>
#include <vector>

#include "plat/codepage.h"
#include "ui/controls/richedit/UIRichEdit.h"
#include "ui/controls/richedit/UITxtWinHost.h"

namespace SkyvaneLib {

namespace {

// A null text is taken as the empty text, so ReplaceSel and InsertText given nullptr replace the
// selection with nothing.
std::u16string Wide(const char* text) { return plat::Cp1252ToUtf16(text != nullptr ? text : ""); }

// The conversion back to narrow text is done by CStdString's assignment from a wide pointer, so
// the pointer must be terminated.
CStdString Narrow(const WCHAR* text) {
  CStdString s;
  s = text;
  return s;
}

// The longest line EM_GETLINE can be asked for: its size travels in one WORD.
constexpr int kMaxLine = 65535;

}  // namespace

// The length is measured for the ANSI code page through CP_ACP, the same code page GetText asks
// for, so the two agree on the unit counted; dwFlags picks what is counted.
long CRichEditUI::GetTextLength(DWORD dwFlags) const {
  GETTEXTLENGTHEX tl = {dwFlags, CP_ACP};
  LRESULT lResult = 0;
  TxSendMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&tl), 0, &lResult);
  return static_cast<long>(lResult);
}

CStdString CRichEditUI::GetText() const {
  const long n = GetTextLength(GTL_DEFAULT);
  // Two bytes per counted unit plus one for the terminator, zero-filled: a length of 5 gives 11
  // bytes, and a zero or negative length gives 1 byte, so without a host the result is the empty
  // text.
  std::vector<char> buffer(static_cast<size_t>(std::max(0L, n)) * 2 + 1, '\0');
  GETTEXTEX gt = {};
  // cb is the whole buffer size in bytes, terminator included.
  gt.cb = static_cast<DWORD>(buffer.size());
  gt.flags = GT_DEFAULT;
  gt.codepage = CP_ACP;
  LRESULT lResult = 0;
  TxSendMessage(EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt), reinterpret_cast<LPARAM>(buffer.data()), &lResult);
  return CStdString(buffer.data());
}

// The text is stored in m_sText even without a host; with one, all text is selected and replaced,
// and the replacement is kept out of the undo history.
void CRichEditUI::SetText(const char* pstrText) {
  m_sText = pstrText != nullptr ? pstrText : "";
  if (m_pTwh == nullptr) return;
  SetSel(0, -1);
  ReplaceSel(m_sText.GetData(), false);
}

bool CRichEditUI::GetModify() const {
  LRESULT lResult = 0;
  TxSendMessage(EM_GETMODIFY, 0, 0, &lResult);
  return lResult == 1;
}

void CRichEditUI::SetModify(bool bModified) const { TxSendMessage(EM_SETMODIFY, bModified, 0, nullptr); }

void CRichEditUI::GetSel(CHARRANGE& cr) const {
  TxSendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr), nullptr);
}

void CRichEditUI::GetSel(long& nStartChar, long& nEndChar) const {
  CHARRANGE cr = {0, 0};
  GetSel(cr);
  nStartChar = cr.cpMin;
  nEndChar = cr.cpMax;
}

int CRichEditUI::SetSel(CHARRANGE& cr) {
  LRESULT lResult = 0;
  TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr), &lResult);
  return static_cast<int>(lResult);
}

// The pair (0, -1) selects all text and a start of -1 removes any selection, which is how
// SetSelAll and SetSelNone use it.
int CRichEditUI::SetSel(long nStartChar, long nEndChar) {
  CHARRANGE cr = {static_cast<LONG>(nStartChar), static_cast<LONG>(nEndChar)};
  return SetSel(cr);
}

// The narrow text is converted from code page 1252 to UTF-16 for the wide message; the converted
// string lives until ReplaceSelW returns.
void CRichEditUI::ReplaceSel(const char* lpszNewText, bool bCanUndo) {
  const std::u16string text = Wide(lpszNewText);
  ReplaceSelW(text.c_str(), bCanUndo);
}

void CRichEditUI::ReplaceSelW(LPCWSTR lpszNewText, bool bCanUndo) {
  TxSendMessage(EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(lpszNewText), nullptr);
}

CStdString CRichEditUI::GetSelText() const {
  if (m_pTwh == nullptr) return CStdString();
  CHARRANGE cr = {0, 0};
  GetSel(cr);
  // One WCHAR per selected character plus the terminator: a selection from 3 to 8 gives 6 units,
  // and an empty or reversed range gives 1, which holds only the terminator.
  std::vector<WCHAR> buffer(static_cast<size_t>(std::max<LONG>(0, cr.cpMax - cr.cpMin)) + 1, 0);
  TxSendMessage(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buffer.data()), nullptr);
  return Narrow(buffer.data());
}

int CRichEditUI::SetSelAll() { return SetSel(0, -1); }
int CRichEditUI::SetSelNone() { return SetSel(-1, 0); }

WORD CRichEditUI::GetSelectionType() const {
  LRESULT lResult = 0;
  TxSendMessage(EM_SELECTIONTYPE, 0, 0, &lResult);
  return static_cast<WORD>(lResult);
}

// nNum and nDen are written by the text services; when nothing is sent they keep their values and
// the answer is false.
bool CRichEditUI::GetZoom(int& nNum, int& nDen) const {
  LRESULT lResult = 0;
  TxSendMessage(EM_GETZOOM, reinterpret_cast<WPARAM>(&nNum), reinterpret_cast<LPARAM>(&nDen), &lResult);
  return lResult == 1;
}

bool CRichEditUI::SetZoom(int nNum, int nDen) {
  // Values outside 0 to 64 are turned down without sending anything; 3 and 2 ask for 150 percent,
  // while 0 and 0 is the same request SetZoomOff makes.
  if (nNum < 0 || nNum > 64 || nDen < 0 || nDen > 64) return false;
  LRESULT lResult = 0;
  TxSendMessage(EM_SETZOOM, nNum, nDen, &lResult);
  return lResult == 1;
}

bool CRichEditUI::SetZoomOff() {
  LRESULT lResult = 0;
  TxSendMessage(EM_SETZOOM, 0, 0, &lResult);
  return lResult == 1;
}

bool CRichEditUI::GetAutoURLDetect() const {
  LRESULT lResult = 0;
  TxSendMessage(EM_GETAUTOURLDETECT, 0, 0, &lResult);
  return lResult == 1;
}

bool CRichEditUI::SetAutoURLDetect(bool bAutoDetect) {
  LRESULT lResult = 0;
  TxSendMessage(EM_AUTOURLDETECT, bAutoDetect, 0, &lResult);
  // EM_AUTOURLDETECT answers 0 on success; since lResult also stays 0 when nothing is sent, the
  // host test keeps a missing host from reading as success.
  return m_pTwh != nullptr && lResult == 0;
}

DWORD CRichEditUI::GetEventMask() const {
  LRESULT lResult = 0;
  TxSendMessage(EM_GETEVENTMASK, 0, 0, &lResult);
  return static_cast<DWORD>(lResult);
}

DWORD CRichEditUI::SetEventMask(DWORD dwEventMask) {
  LRESULT lResult = 0;
  TxSendMessage(EM_SETEVENTMASK, 0, dwEventMask, &lResult);
  // The answer is the event mask that was in force before this call.
  return static_cast<DWORD>(lResult);
}

CStdString CRichEditUI::GetTextRange(long nStartChar, long nEndChar) const {
  if (m_pTwh == nullptr || nStartChar < 0 || nEndChar < nStartChar) return CStdString();
  // The buffer is sized by the range: never beyond the text.
  GETTEXTLENGTHEX tl = {GTL_DEFAULT, CP_WINUNICODE};
  LRESULT lLength = 0;
  TxSendMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&tl), 0, &lLength);
  // The length is counted in UTF-16 units because the range is read through the wide message: with
  // 10 units, a range of 4 to 50 becomes 4 to 10 and the buffer gets 7 WCHARs.
  nEndChar = std::min<long>(nEndChar, static_cast<long>(lLength));
  // A start past the end, such as 12 with 10 units of text, leaves the end below the start and
  // returns the empty text.
  if (nEndChar < nStartChar) return CStdString();
  std::vector<WCHAR> buffer(static_cast<size_t>(nEndChar - nStartChar) + 1, 0);
  TEXTRANGEW tr = {{static_cast<LONG>(nStartChar), static_cast<LONG>(nEndChar)}, buffer.data()};
  TxSendMessage(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr), nullptr);
  return Narrow(buffer.data());
}

void CRichEditUI::HideSelection(bool bHide, bool bChangeStyle) {
  TxSendMessage(EM_HIDESELECTION, bHide, bChangeStyle, nullptr);
}

void CRichEditUI::ScrollCaret() { TxSendMessage(EM_SCROLLCARET, 0, 0, nullptr); }

int CRichEditUI::InsertText(long nInsertAfterChar, const char* lpstrText, bool bCanUndo) {
  // An empty selection at nInsertAfterChar puts the caret there, so the replacement inserts
  // without removing anything; the answer is SetSel's, not ReplaceSel's.
  const int nRet = SetSel(nInsertAfterChar, nInsertAfterChar);
  ReplaceSel(lpstrText, bCanUndo);
  return nRet;
}

int CRichEditUI::AppendText(const char* lpstrText, bool bCanUndo) {
  const int nRet = SetSel(-1, -1);
  ReplaceSel(lpstrText, bCanUndo);
  return nRet;
}

DWORD CRichEditUI::GetDefaultCharFormat(CHARFORMAT2A& cf) const {
  // cbSize is filled in here so callers need not set it; SCF_DEFAULT reads the control's default
  // format, not the selection's.
  cf.cbSize = sizeof(CHARFORMAT2A);
  LRESULT lResult = 0;
  TxSendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf), &lResult);
  return static_cast<DWORD>(lResult);
}

bool CRichEditUI::SetDefaultCharFormat(CHARFORMAT2A& cf) {
  if (m_pTwh == nullptr) return false;
  cf.cbSize = sizeof(CHARFORMAT2A);
  LRESULT lResult = 0;
  TxSendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf), &lResult);
  // Only a format the text services accepted goes on to the host.
  if (lResult != 1) return false;
  CHARFORMAT2W cfw = {};
  cfw.cbSize = sizeof(CHARFORMAT2W);
  // The selection's format is read back in wide form and stored in the host, whose TxGetCharFormat
  // then hands out that copy.
  TxSendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cfw), nullptr);
  m_pTwh->SetCharFormat(cfw);
  return true;
}

DWORD CRichEditUI::GetSelectionCharFormat(CHARFORMAT2A& cf) const {
  cf.cbSize = sizeof(CHARFORMAT2A);
  LRESULT lResult = 0;
  TxSendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf), &lResult);
  return static_cast<DWORD>(lResult);
}

bool CRichEditUI::SetSelectionCharFormat(CHARFORMAT2A& cf) {
  if (m_pTwh == nullptr) return false;
  cf.cbSize = sizeof(CHARFORMAT2A);
  LRESULT lResult = 0;
  TxSendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf), &lResult);
  return lResult == 1;
}

bool CRichEditUI::SetWordCharFormat(CHARFORMAT2A& cf) {
  if (m_pTwh == nullptr) return false;
  cf.cbSize = sizeof(CHARFORMAT2A);
  LRESULT lResult = 0;
  // SCF_WORD applies the format to the whole word at the selection.
  TxSendMessage(EM_SETCHARFORMAT, SCF_SELECTION | SCF_WORD, reinterpret_cast<LPARAM>(&cf), &lResult);
  return lResult == 1;
}

DWORD CRichEditUI::GetParaFormat(PARAFORMAT2& pf) const {
  pf.cbSize = sizeof(PARAFORMAT2);
  LRESULT lResult = 0;
  TxSendMessage(EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf), &lResult);
  return static_cast<DWORD>(lResult);
}

bool CRichEditUI::SetParaFormat(PARAFORMAT2& pf) {
  if (m_pTwh == nullptr) return false;
  pf.cbSize = sizeof(PARAFORMAT2);
  LRESULT lResult = 0;
  TxSendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf), &lResult);
  if (lResult != 1) return false;
  // The accepted paragraph format is also kept in the host, where TxGetParaFormat hands it out.
  m_pTwh->SetParaFormat(pf);
  return true;
}

bool CRichEditUI::Redo() {
  if (m_pTwh == nullptr) return false;
  LRESULT lResult = 0;
  TxSendMessage(EM_REDO, 0, 0, &lResult);
  return lResult == 1;
}

bool CRichEditUI::Undo() {
  if (m_pTwh == nullptr) return false;
  LRESULT lResult = 0;
  TxSendMessage(EM_UNDO, 0, 0, &lResult);
  return lResult == 1;
}

// These act on the current selection and their results are not read.
void CRichEditUI::Clear() { TxSendMessage(WM_CLEAR, 0, 0, nullptr); }
void CRichEditUI::Copy() { TxSendMessage(WM_COPY, 0, 0, nullptr); }
void CRichEditUI::Cut() { TxSendMessage(WM_CUT, 0, 0, nullptr); }
void CRichEditUI::Paste() { TxSendMessage(WM_PASTE, 0, 0, nullptr); }

int CRichEditUI::GetLineCount() const {
  if (m_pTwh == nullptr) return 0;
  LRESULT lResult = 0;
  TxSendMessage(EM_GETLINECOUNT, 0, 0, &lResult);
  return static_cast<int>(lResult);
}

CStdString CRichEditUI::GetLine(int nIndex, int nMaxLength) const {
  if (m_pTwh == nullptr || nMaxLength <= 0) return CStdString();
  // The requested size travels in the buffer's first WCHAR, so it is cut to kMaxLine: asking for
  // 100 gives a 101-unit buffer whose first unit holds 100.
  nMaxLength = std::min(nMaxLength, kMaxLine);
  std::vector<WCHAR> buffer(static_cast<size_t>(nMaxLength) + 1, 0);
  buffer[0] = static_cast<WCHAR>(nMaxLength);
  LRESULT lResult = 0;
  TxSendMessage(EM_GETLINE, nIndex, reinterpret_cast<LPARAM>(buffer.data()), &lResult);
  // The line comes without a terminator, over the size the buffer began with.
  buffer[static_cast<size_t>(std::clamp<LRESULT>(lResult, 0, nMaxLength))] = 0;
  return Narrow(buffer.data());
}

int CRichEditUI::LineIndex(int nLine) const {
  LRESULT lResult = 0;
  TxSendMessage(EM_LINEINDEX, nLine, 0, &lResult);
  return static_cast<int>(lResult);
}

int CRichEditUI::LineLength(int nLine) const {
  LRESULT lResult = 0;
  TxSendMessage(EM_LINELENGTH, nLine, 0, &lResult);
  return static_cast<int>(lResult);
}

bool CRichEditUI::LineScroll(int nLines, int nChars) {
  LRESULT lResult = 0;
  // The message takes the character count in wParam and the line count in lParam, the reverse of
  // this method's parameter order.
  TxSendMessage(EM_LINESCROLL, nChars, nLines, &lResult);
  return lResult == 1;
}

// Sends the same message as PosFromChar; only the index type differs.
CPoint CRichEditUI::GetCharPos(long lChar) const {
  POINTL pt = {0, 0};
  TxSendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&pt), lChar, nullptr);
  return CPoint(pt.x, pt.y);
}

long CRichEditUI::LineFromChar(long nIndex) const {
  if (m_pTwh == nullptr) return 0;
  LRESULT lResult = 0;
  TxSendMessage(EM_EXLINEFROMCHAR, 0, nIndex, &lResult);
  return static_cast<long>(lResult);
}

CPoint CRichEditUI::PosFromChar(UINT nChar) const {
  POINTL pt = {0, 0};
  TxSendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&pt), nChar, nullptr);
  return CPoint(pt.x, pt.y);
}

int CRichEditUI::CharFromPos(CPoint pt) const {
  if (m_pTwh == nullptr) return 0;
  // The answer is the index of the character nearest the point; without a host it is 0, which is
  // also the first character's index.
  POINTL ptl = {pt.x, pt.y};
  LRESULT lResult = 0;
  TxSendMessage(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&ptl), &lResult);
  return static_cast<int>(lResult);
}

void CRichEditUI::EmptyUndoBuffer() { TxSendMessage(EM_EMPTYUNDOBUFFER, 0, 0, nullptr); }

UINT CRichEditUI::SetUndoLimit(UINT nLimit) {
  if (m_pTwh == nullptr) return 0;
  LRESULT lResult = 0;
  // The answer is the limit the text services settled on, which may differ from nLimit.
  TxSendMessage(EM_SETUNDOLIMIT, nLimit, 0, &lResult);
  return static_cast<UINT>(lResult);
}

long CRichEditUI::StreamIn(int nFormat, EDITSTREAM& es) {
  if (m_pTwh == nullptr) return 0;
  LRESULT lResult = 0;
  // nFormat carries the SF_ flags and es the caller's callback; the answer is the count of
  // characters read.
  TxSendMessage(EM_STREAMIN, nFormat, reinterpret_cast<LPARAM>(&es), &lResult);
  return static_cast<long>(lResult);
}

long CRichEditUI::StreamOut(int nFormat, EDITSTREAM& es) {
  if (m_pTwh == nullptr) return 0;
  LRESULT lResult = 0;
  // The answer is the count of characters written.
  TxSendMessage(EM_STREAMOUT, nFormat, reinterpret_cast<LPARAM>(&es), &lResult);
  return static_cast<long>(lResult);
}

}  // namespace SkyvaneLib
