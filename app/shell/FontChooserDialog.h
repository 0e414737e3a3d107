// The font dialog of this program: a small modal window built from its skin, listing the system's font
// families, a size, the styles and the colour; the platform's ChooseFontA shows it.
#pragma once

#include "plat/commdlg.h"
#include "ui/core/UIBase.h"
#include "ui/core/UIManager.h"

namespace SkyvaneLib {

class CFontChooserDialog : public CWindowWnd, public INotifyUI {
 public:
  explicit CFontChooserDialog(CHOOSEFONTA& request);
  ~CFontChooserDialog();
  CFontChooserDialog(const CFontChooserDialog&) = delete;
  CFontChooserDialog& operator=(const CFontChooserDialog&) = delete;

  // Shows the dialog over the request's owner until it closes; true when the user chose (the request then
  // holds the font and, with CF_EFFECTS, the colour).
  bool Run();
  CPaintManagerUI& PaintManager() { return m_pm; }

  const char* GetWindowClassName() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(TNotifyUI& msg) override;

 private:
  void Fill();
  void Apply();
  void ShowSample();

  CPaintManagerUI m_pm;
  CHOOSEFONTA& m_request;
  COLORREF m_colour;
  int m_points;
  bool m_chosen = false;
};

// Makes this dialog the one ChooseFontA shows.
void InstallFontChooser();

}  // namespace SkyvaneLib
