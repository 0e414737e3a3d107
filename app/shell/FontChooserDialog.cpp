/*
 * Implements the program's own font dialog, which plat::SetFontChooser installs in place of
 * ChooseFontA. On WM_CREATE the skin fontchooser.xml is built and Fill seeds the controls from the
 * request's LOGFONT. Notify keeps the chosen colour and size and redraws the sample through
 * ShowSample. Only the OK button runs Apply, which writes the choice back into the caller's
 * request; Run then reports it through m_chosen.
 */
#include "app/shell/FontChooserDialog.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/PageContainers.h"
#include "plat/kernel.h"
#include "ui/controls/button/UIOption.h"
#include "ui/controls/label/UILabel.h"
#include "ui/controls/list/UIList.h"
#include "ui/controls/list/UIListLabelElement.h"
#include "ui/core/UIDlgBuilder.h"

namespace SkyvaneLib {

namespace {

constexpr int kDefaultPoints = 12;
constexpr int kMinPoints = 6, kMaxPoints = 96;

CListUI* ListOf(CPaintManagerUI& pm, const char* name) {
  CControlUI* c = pm.FindControl(name);
  return c ? static_cast<CListUI*>(c->GetInterface("List")) : nullptr;
}

COptionUI* OptionOf(CPaintManagerUI& pm, const char* name) {
  CControlUI* c = pm.FindControl(name);
  return c ? static_cast<COptionUI*>(c->GetInterface("Option")) : nullptr;
}

bool Selected(CPaintManagerUI& pm, const char* name) {
  COptionUI* option = OptionOf(pm, name);
  return option && option->IsSelected();
}

// 0xAARRGGBB of the skin to a colour value, and back.
COLORREF FromSkin(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }
DWORD ToSkin(COLORREF c) { return 0xFF000000u | GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }

}  // namespace

CFontChooserDialog::CFontChooserDialog(CHOOSEFONTA& request)
    : m_request(request), m_colour(request.rgbColors), m_points(kDefaultPoints) {
  // Converts the height to points at a fixed 96 pixels per inch. For example, -16 gives 16*72/96 =
  // 12 points, and -200 gives 150, which is out of range and falls back to 12. A zero height or no
  // LOGFONT keeps 12.
  const LONG height = request.lpLogFont ? request.lpLogFont->lfHeight : 0;
  if (height != 0) m_points = MulDiv(height < 0 ? -height : height, 72, 96);
  if (m_points < kMinPoints || m_points > kMaxPoints) m_points = kDefaultPoints;
}

CFontChooserDialog::~CFontChooserDialog() {
  if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  // The control tree is freed after the window is gone.
  delete m_pm.GetRoot();
}

const char* CFontChooserDialog::GetWindowClassName() const { return "FontChooserWindow"; }

bool CFontChooserDialog::Run() {
  // If creation fails, the request is left untouched and the caller gets false.
  if (!Create(m_request.hwndOwner, "Police", WS_POPUP, WS_EX_TOOLWINDOW)) return false;
  CenterWindow();
  ShowModal();
  return m_chosen;
}

void CFontChooserDialog::Fill() {
  // Fill and Apply need the request to carry a LOGFONT; only the constructor copes with none.
  const LOGFONTA& lf = *m_request.lpLogFont;
  if (CListUI* list = ListOf(m_pm, "families")) {
    int selected = 0;
    const std::vector<std::string> families = plat::FontFamilies();
    for (size_t i = 0; i < families.size(); ++i) {
      auto* row = new CListLabelElementUI;
      row->SetText(families[i].c_str());
      list->Add(row);
      // Face names are matched without regard to case and the last match wins. With no match the
      // first family is selected.
      if (strcasecmp(families[i].c_str(), lf.lfFaceName) == 0) selected = static_cast<int>(i);
    }
    // With no families nothing is selected, and ShowSample then returns at once.
    if (!families.empty()) list->SelectItem(selected);
  }
  if (CControlUI* size = m_pm.FindControl("size")) {
    CStdString text;
    text.Format("%d", m_points);
    size->SetText(text);
  }
  if (COptionUI* o = OptionOf(m_pm, "bold")) o->Selected(lf.lfWeight >= FW_BOLD);
  if (COptionUI* o = OptionOf(m_pm, "italic")) o->Selected(lf.lfItalic != 0);
  if (COptionUI* o = OptionOf(m_pm, "underline")) o->Selected(lf.lfUnderline != 0);
  if (COptionUI* o = OptionOf(m_pm, "strikeout")) o->Selected(lf.lfStrikeOut != 0);
  // The colour and the effects only when the caller asked for them.
  if (!(m_request.Flags & CF_EFFECTS))
    for (const char* name : {"underline", "strikeout", "colours"})
      if (CControlUI* c = m_pm.FindControl(name)) c->SetVisible(false);
  ShowSample();
}

void CFontChooserDialog::ShowSample() {
  auto* sample = static_cast<CLabelUI*>(m_pm.FindControl("sample"));
  CListUI* list = ListOf(m_pm, "families");
  if (!sample || !list || list->GetCurSel() < 0) return;
  const CStdString face = list->GetItemAt(list->GetCurSel())->GetText();
  // Points go back to pixels at 96 per inch, so 12 points give 16 pixels.
  const int pixels = MulDiv(m_points, 96, 72);
  // The sample shows bold, underline and italic; strikeout reaches only the request.
  HFONT font = m_pm.AddFont(face, pixels, Selected(m_pm, "bold"), Selected(m_pm, "underline"), Selected(m_pm, "italic"));
  sample->SetFont(m_pm.GetFontIndex(font));
  sample->SetTextColor(ToSkin(m_colour));
  sample->Invalidate();
}

void CFontChooserDialog::Apply() {
  LOGFONTA& lf = *m_request.lpLogFont;
  CListUI* list = ListOf(m_pm, "families");
  if (list && list->GetCurSel() >= 0) {
    const CStdString face = list->GetItemAt(list->GetCurSel())->GetText();
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    // The field is cleared first and at most its size minus one is copied, so the name stays
    // terminated. Longer names are cut short.
    std::strncpy(lf.lfFaceName, face.GetData(), sizeof lf.lfFaceName - 1);
  }
  const int points = m_points;
  // A negative height asks for the character height. For example, 12 points give -16.
  lf.lfHeight = -MulDiv(points, 96, 72);
  lf.lfWidth = 0;
  lf.lfWeight = Selected(m_pm, "bold") ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = Selected(m_pm, "italic");
  // Without CF_EFFECTS, the caller's underline, strikeout and colour are left as they were.
  if (m_request.Flags & CF_EFFECTS) {
    lf.lfUnderline = Selected(m_pm, "underline");
    lf.lfStrikeOut = Selected(m_pm, "strikeout");
    m_request.rgbColors = m_colour;
  }
  // The size is given in tenths of a point, so 12 points give 120.
  m_request.iPointSize = points * 10;
}

void CFontChooserDialog::Notify(TNotifyUI& msg) {
  const CStdString name = msg.pSender ? msg.pSender->GetName() : CStdString();
  if (msg.sType == "click") {
    if (name == "okbtn") {
      Apply();
      m_chosen = true;
      Close();
    } else if (name == "cancelbtn" || name == "closebtn") {
      Close();
    } else if (std::strncmp(name.GetData(), "colour_", 7) == 0) {
      m_colour = FromSkin(msg.pSender->GetBkColor());
      ShowSample();
    }
  } else if (msg.sType == "selectchanged" || msg.sType == "itemselect" || msg.sType == "textchanged") {
    if (msg.sType == "textchanged" && name == "size") {
      const int points = std::atoi(msg.pSender->GetText().GetData());
      // Sizes that are not numbers or lie outside 6 to 96 keep the previous size, because atoi
      // gives 0 for non-numeric text.
      if (points >= kMinPoints && points <= kMaxPoints) m_points = points;
    }
    ShowSample();
  }
}

LRESULT CFontChooserDialog::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_CREATE) {
    m_pm.Init(m_hWnd);
    CDialogBuilder builder;
    CDialogBuilderCallbackEx callback(&m_pm);
    CControlUI* root = builder.Create("fontchooser.xml", nullptr, &callback, &m_pm);
    m_pm.AttachDialog(root);
    m_pm.AddNotifier(this);
    Fill();
    return 0;
  }
  // Escape closes without Apply, so Run returns false and the request is unchanged.
  if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE) {
    Close();
    return 0;
  }
  LRESULT result = 0;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void InstallFontChooser() {
  // Each ChooseFontA call builds its own dialog on the stack and returns what Run returns.
  plat::SetFontChooser([](CHOOSEFONTA& request) {
    CFontChooserDialog dialog(request);
    return dialog.Run();
  });
}

}  // namespace SkyvaneLib
