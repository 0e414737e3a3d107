// The event window the main window opens on a double click on a calendar day: it posts the calendar's event on a
// worker of its own, with a busy animation meanwhile, and then says whether the event was sent.
#pragma once

#include <functional>
#include <memory>

#include "app/shell/ShellFrameWnd.h"

namespace SkyvaneLib {

class CSslConnection;
class UIThread;

class CEventFrameWnd : public CShellFrameWnd {
 public:
  // The post, run on the window's worker with the worker's connection (which closing the window cancels); true
  // when the service took the event.
  using EventPost = std::function<bool(CSslConnection&)>;

  // Without a post the window shows its animation and its close button only.
  static CEventFrameWnd* Open(HWND owner, EventPost post = nullptr);
  const char* GetWindowClassName() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(TNotifyUI& msg) override;

  // Message the worker posts when the post has ended.
  static constexpr UINT kEventDone = WM_APP + 202;

 private:
  struct Run;

  CEventFrameWnd(HWND owner, EventPost post);
  static DWORD WINAPI ThreadPost(LPVOID run);
  void StartPost();
  void OnPostDone();
  void StopPost();
  void ShowOutcome(const char* text);

  EventPost m_post;
  UIThread* m_pThread = nullptr;
  std::shared_ptr<Run> m_run;
};

}  // namespace SkyvaneLib
