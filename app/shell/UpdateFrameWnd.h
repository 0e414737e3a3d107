// The update window: asks the vendor's service which component versions are current, offers the newer
// installer, downloads it into a private temporary folder and runs it once its signature is the vendor's. Its
// three threads (check, watchdog, download) report only through window messages 4029 to 4034.
#pragma once

#include <memory>

#include "app/shell/ShellFrameWnd.h"
#include "foundation/StdString.h"
#include "plat/kernel.h"

namespace SkyvaneLib {

class UIThread;

enum {
  kUpdateUpToDate = 4029,
  kUpdateCancelled = 4030,
  kUpdateAvailable = 4031,
  kUpdateError = 4032,
  kUpdateDownloaded = 4033,
  kUpdateDownloading = 4034,
};

// Reads a reply of the update query: 1 when every record of the component version table is listed with its
// current version (records without a name, components this system lacks, excepted), 2 when not, 0 when the
// reply is no update document. `link` receives the reply's link (at most 254 characters).
int ReadUpdateReply(const CStdString& reply, CStdString& link);

// The speed text of the download's progress line: "%.01f %s/s" in b, Kb, Mb, Gb or Tb.
CStdString DownloadSpeedText(double bytesPerSecond);

class CUpdateFrameWnd : public CShellFrameWnd {
 public:
  // Opens the window; it checks at once and owns itself.
  static CUpdateFrameWnd* Open(HWND owner);

  const char* GetWindowClassName() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(TNotifyUI& msg) override;
  void Init();

  // The version query: 1 up to date, 2 an update is available, 0 failure.
  int CheckUpdate();
  // Thread procedures; their parameter is the window's shared state, never the window.
  static DWORD WINAPI ThreadWaitCheckUpdate(LPVOID state);
  static DWORD WINAPI ThreadCheckUpdate(LPVOID state);
  static DWORD WINAPI ThreadDownLoad(LPVOID state);
  // The download's progress function (the form libcurl calls).
  static int DownLoadProgress(void* info, double dlTotal, double dlNow, double ulTotal, double ulNow);

  // How the watchdog sleeps between its looks (tests make it quick).
  static void SetSleepFunction(void (*sleep)(DWORD));

  CStdString InstallerPath() const;

  static constexpr UINT kProgressChanged = WM_APP + 201;

  // What the window and its threads share.
  struct State;

 private:
  explicit CUpdateFrameWnd(HWND owner);
  ~CUpdateFrameWnd() override;
  void ShowState(UINT message);
  void Install();
  void OpenLink(int index);
  void StopThreads();
  UIThread* Start(LPTHREAD_START_ROUTINE procedure);

  std::shared_ptr<State> m_state;
  UIThread* m_pWatchdog = nullptr;
  UIThread* m_pCheck = nullptr;
  UIThread* m_pDownload = nullptr;
};

}  // namespace SkyvaneLib
