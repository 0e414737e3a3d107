// The in-place frame handed to an ActiveX object: the paint manager's window, no menus, no tool space, and
// accelerator keys left to the container's own loop. It reaches the control through the site it holds, so an
// object that keeps the frame after the control is gone gets E_UNEXPECTED rather than a dangling control.
#pragma once

#include "plat/ole.h"

namespace SkyvaneLib {

class CActiveXCtrl;

class CActiveXFrameWnd final : public IOleInPlaceFrame {
 public:
  explicit CActiveXFrameWnd(CActiveXCtrl* pSite);
  CActiveXFrameWnd(const CActiveXFrameWnd&) = delete;
  CActiveXFrameWnd& operator=(const CActiveXFrameWnd&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // IOleWindow
  HRESULT GetWindow(HWND* phwnd) override;
  HRESULT ContextSensitiveHelp(BOOL fEnterMode) override;
  // IOleInPlaceUIWindow
  HRESULT GetBorder(LPRECT lprectBorder) override;
  HRESULT RequestBorderSpace(LPCBORDERWIDTHS pborderwidths) override;
  HRESULT SetBorderSpace(LPCBORDERWIDTHS pborderwidths) override;
  HRESULT SetActiveObject(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR pszObjName) override;
  // IOleInPlaceFrame
  HRESULT InsertMenus(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS lpMenuWidths) override;
  HRESULT SetMenu(HMENU hmenuShared, HOLEMENU holemenu, HWND hwndActiveObject) override;
  HRESULT RemoveMenus(HMENU hmenuShared) override;
  HRESULT SetStatusText(LPCOLESTR pszStatusText) override;
  HRESULT EnableModeless(BOOL fEnable) override;
  HRESULT TranslateAccelerator(LPMSG lpMsg, WORD wID) override;

 private:
  ~CActiveXFrameWnd();

  ULONG m_dwRef;
  CActiveXCtrl* m_pSite;  // counted
  IOleInPlaceActiveObject* m_pActiveObject;
};

}  // namespace SkyvaneLib
