// The holder window of an ActiveX object that activates with a window of its own. The site creates and destroys
// it and deletes the object; the window only traces its final message.
#pragma once

#include "ui/core/UIBase.h"

namespace SkyvaneLib {

class CActiveXCtrl;

class CActiveXWnd final : public CWindowWnd {
 public:
  // Creates the window as a child of parent, titled "UIActiveX", at the origin with no size.
  HWND Init(CActiveXCtrl* pOwner, HWND hWndParent);

  const char* GetWindowClassName() const override;
  void OnFinalMessage(HWND hWnd) override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 protected:
  void DoVerb(LONG iVerb);
  LRESULT OnMouseActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
  LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
  LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
  LRESULT OnEraseBkgnd(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
  LRESULT OnPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);

  CActiveXCtrl* m_pOwner = nullptr;
};

}  // namespace SkyvaneLib
