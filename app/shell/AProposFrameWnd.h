// The about window: the component versions of this installation and the licence text.
#pragma once

#include "app/shell/ShellFrameWnd.h"

namespace SkyvaneLib {

// "Vous utilisez actuellement :\n" followed by one line per record of the component version table.
CStdString ComponentVersionText();

class CAProposFrameWnd : public CShellFrameWnd {
 public:
  static CAProposFrameWnd* Open(HWND owner);
  const char* GetWindowClassName() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(TNotifyUI& msg) override;
  // Fills text_info and text_licence and centres the window.
  void Init();

 private:
  explicit CAProposFrameWnd(HWND owner) : CShellFrameWnd(owner, "apropos.xml") {}
};

}  // namespace SkyvaneLib
