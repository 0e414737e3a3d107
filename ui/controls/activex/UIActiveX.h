// The ActiveX host control: creates an object from a class id or program id (through a module's own class
// factory or the COM registry), activates it in place (windowless in the window's paint pass, or in a holder
// window), keeps it on the control's rectangle, and passes it the window's mouse and key messages. The window
// takes the object with GetControl once "showactivex" arrives.
#pragma once

#include "plat/ole.h"
#include "ui/core/UIControl.h"

namespace SkyvaneLib {

class CActiveXCtrl;

class CActiveXUI : public CControlUI, public IMessageFilterUI {
  friend class CActiveXCtrl;
  friend class CActiveXWnd;

 public:
  CActiveXUI();
  ~CActiveXUI() override;
  // A copy would share the object and the site without references of its own.
  CActiveXUI(const CActiveXUI&) = delete;
  CActiveXUI& operator=(const CActiveXUI&) = delete;

  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;

  HWND GetHostWindow() const;

  bool IsDelayCreate() const;
  void SetDelayCreate(bool bDelayCreate = true);

  // A class id in braces or a program id; false when it names no class.
  bool CreateControl(const char* pstrCLSID);
  bool CreateControl(REFCLSID clsid);
  // E_POINTER without an out pointer; E_PENDING (and a null out pointer) while there is no object.
  HRESULT GetControl(REFIID iid, LPVOID* ppRet);
  CLSID GetClisd() const;
  CStdString GetModuleName() const;
  // A module of the program's folder (a name relative to it, or a path inside it) that offers the class.
  void SetModuleName(const char* pstrText);

  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;
  void SetPos(RECT rc) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;

  void SetAttribute(const char* pstrName, const char* pstrValue) override;

  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 protected:
  void ReleaseControl();
  bool DoCreateControl();

  CLSID m_clsid;
  CStdString m_sModuleName;
  bool m_bCreated;
  bool m_bDelayCreate;
  IOleObject* m_pUnk;
  CActiveXCtrl* m_pControl;
  HWND m_hwndHost;

 private:
  IUnknown* CreateFromModule();
  bool PassesHitTest(UINT uMsg, LPARAM lParam) const;
  void PlaceObject();
};

}  // namespace SkyvaneLib
