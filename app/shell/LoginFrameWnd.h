// The login window: the first window of a run. It checks an account with the vendor's service on a worker
// thread, lets the deployment's guest in, and keeps the service's reply in the user record.
#pragma once

#include <memory>

#include "foundation/StdString.h"
#include "ui/core/UIBase.h"
#include "ui/core/UIManager.h"

namespace SkyvaneLib {

class CSslConnection;
class UIThread;

// Results of the account check.
enum {
  kLoginAccepted = 0,      // etat 1
  kLoginBadParameters = 1, // empty name or password, no client, an unreadable reply, or etat below 0
  kLoginNoConnection = 2,  // the request could not be made
  kLoginNotValidated = 3,  // etat 0
  kLoginNewerVersion = 4,  // etat above 1
  kLoginInternalError = -1 // the skin lacks the account or password edit
};

// The account check itself, on the given connection (the worker's): the request, the reply into the user
// record's login document, and the result code.
int CheckAccount(CSslConnection& connection, const char* login, const char* pass);

// The status line for a result of the worker.
const char* LoginStatusText(int result);

class CLoginFrameWnd final : public CWindowWnd, public INotifyUI, public IMessageFilterUI {
 public:
  CLoginFrameWnd();
  ~CLoginFrameWnd();
  CLoginFrameWnd(const CLoginFrameWnd&) = delete;
  CLoginFrameWnd& operator=(const CLoginFrameWnd&) = delete;

  const char* GetWindowClassName() const override;
  UINT GetClassStyle() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
  void Notify(TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  void Init();
  // `pass` is the password digest. 1 without an HTTPS client.
  int CheckUser(const char* login, const char* pass);
  // The worker's procedure; its parameter is the run it works for, never the window.
  static DWORD WINAPI ThreadLogin(LPVOID run);

  CPaintManagerUI& PaintManager() { return m_pm; }
  // Whether a login worker runs now.
  bool LoginRunning() const { return m_pThread != nullptr; }

  // Message the worker posts when it is done.
  static constexpr UINT kLoginDone = WM_APP + 200;

 private:
  struct Run;

  LRESULT OnCreate();
  void StartLogin();
  void OnLoginDone();
  void StopWorker();
  void ShowWorking(bool working);
  void OpenVendorPage(const char* path);
  void OpenMenu();

  CPaintManagerUI m_pm;
  std::shared_ptr<CSslConnection> m_pSsl;
  UIThread* m_pThread = nullptr;
  std::shared_ptr<Run> m_run;
};

}  // namespace SkyvaneLib
