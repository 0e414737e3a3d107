// The crash-report window: the trace log, the crash log, the module list and the process list on four tabs,
// and two ways to pass the report on: mail it to the vendor or save its zip in a chosen folder.
#pragma once

#include "ui/core/UIBase.h"
#include "ui/core/UIDelegate.h"
#include "ui/core/UIManager.h"

class CExceptionFrameWnd : public SkyvaneLib::CWindowWnd, public SkyvaneLib::INotifyUI {
 public:
  CExceptionFrameWnd();
  ~CExceptionFrameWnd();

  const char* GetWindowClassName() const override;
  UINT GetClassStyle() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
  void Notify(SkyvaneLib::tagTNotifyUI& msg) override;

  SkyvaneLib::CPaintManagerUI& PaintManager() { return m_pm; }

 protected:
  LRESULT OnCreate();
  LRESULT OnNcHitTest(LPARAM lParam);
  void OnSize(WPARAM wParam);
  void OnGetMinMaxInfo(LPARAM lParam);
  void OnSend();
  void OnSave();
  bool IsOpen() const;
  // The send and save buttons, off while a send runs.
  void EnableSending(bool enable);
  // Shows page `page` of switch1 and the report file in the text control.
  void ShowTab(int page, const char* textName, const char* fileName);

  SkyvaneLib::CPaintManagerUI m_pm;
  SkyvaneLib::CControlUI* m_pCloseBtn = nullptr;
  SkyvaneLib::CControlUI* m_pSendBtn = nullptr;
  SkyvaneLib::CControlUI* m_pSaveBtn = nullptr;
};

// The text shown for a report file that is missing, empty or unreadable.
inline constexpr const char* kNoInformation = "Aucune information disponible";
