// A main window built from the repository's skin on the headless backend, with its web server on a loopback
// port of the system's choice, sections of its own and the fake RTSP library; the trace captured, message boxes
// answered OK and recorded.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/main/HalvorneFrameWnd.h"
#include "support/Headless.h"
#include "support/PrivateSections.h"
#include "support/TraceCapture.h"

namespace SkyvaneLib {
// The main window's private state, for the tests.
struct HalvorneTestAccess {
  static int Resolution(const CHalvorneFrameWnd& w) { return w.m_nResolution; }
  static int FrameRate(const CHalvorneFrameWnd& w) { return w.m_nFrameRate; }
  static int SoundOutput(const CHalvorneFrameWnd& w) { return w.m_nSoundOutput; }
  static int SnapshotCounter(const CHalvorneFrameWnd& w) { return w.m_nSnapshot; }
  static const CStdString& PreviewName(const CHalvorneFrameWnd& w) { return w.m_sPreviewName; }
  static size_t DiagramTools(const CHalvorneFrameWnd& w) { return w.m_aDiagramTools.size(); }
  static const FriendListItemInfo& DiagramTool(const CHalvorneFrameWnd& w, size_t i) { return w.m_aDiagramTools.at(i); }
  static int BusyImages(const CHalvorneFrameWnd& w) { return w.m_nBusyImage; }
  // The lock the media actions take first: held by a test, a load waits before it does anything.
  static std::mutex& MediaLock(CHalvorneFrameWnd& w) { return w.m_mediaLock; }
  static void SetSnapshotCounter(CHalvorneFrameWnd& w, int n) { w.m_nSnapshot = n; }
  static void FillDiagramToolbar(CHalvorneFrameWnd& w) { w.FillDiagramToolbar(); }
  static void FillResolutionCombo(CHalvorneFrameWnd& w, CComboUI* c) { w.FillResolutionCombo(c); }
  static void FillFrameRateCombo(CHalvorneFrameWnd& w, CComboUI* c) { w.FillFrameRateCombo(c); }
  static void FillRobotProfileCombo(CHalvorneFrameWnd& w, CComboUI* c) { w.FillRobotProfileCombo(c); }
  static void ShowFlashProcess(CHalvorneFrameWnd& w, int kind, bool show) { w.ShowFlashProcess(kind, show); }
  static bool SlideshowRunning(const CHalvorneFrameWnd& w) { return w.m_pSlideshowTimer != nullptr; }
  static bool AudioTimerRunning(const CHalvorneFrameWnd& w) { return w.m_pTimerAudio != nullptr; }
  static bool VideoTimerRunning(const CHalvorneFrameWnd& w) { return w.m_pTimerVideo != nullptr; }
  static double SlideshowDelay(const CHalvorneFrameWnd& w) { return w.m_dSlideshowDelay; }
  static bool LoopImage(const CHalvorneFrameWnd& w) { return w.m_bLoopImage; }
  static bool LoopVideo(const CHalvorneFrameWnd& w) { return w.m_bLoopVideo; }
  static Node* AddMediaItem(CHalvorneFrameWnd& w, int kind, bool folder, const char* name, const char* ext,
                            const char* path, const Metadata& metadata, Node* parent, int index) {
    return w.AddMediaItem(kind, folder, name, ext, path, metadata, parent, index);
  }
  // Asks for a list action as the window does; its worker posts, unpumped.
  static void RequestListAction(CHalvorneFrameWnd& w, int action, int kind) { w.RequestListAction(action, kind); }
  // The post of the list action asked for last, handled now.
  static void PostOfLastListAction(CHalvorneFrameWnd& w) {
    ActionSlot slot;
    slot.arg1 = w.m_nLastListStep;
    w.ListAction(slot);
  }
};
}  // namespace SkyvaneLib

namespace testsupport {

// Waits until none of the window's action workers runs, pumping the UI thread's messages meanwhile unless told
// not to; bounded only to tell a stuck worker from a slow one. False when some still run.
bool WorkersEnded(SkyvaneLib::CHalvorneFrameWnd& frame, bool pump = true);

class MainWindowTest : public HeadlessTest {
 public:
  enum class Resources { All, None, IconOnly };

 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the window (its WM_CREATE runs the whole initialisation) and lets "windowinit" come.
  void Open(Resources resources = Resources::All, bool trayPresent = true);
  // Destroys the window as the tray's "Quitter" does (WM_CLOSE), pumping until the quit; the shutdown's lines
  // are then in the trace.
  void Quit();
  // Open(), then a 2 s clip with sound made at `clip` (`picture` as for its test pattern) and selected on the video
  // page: the page's preview. Defined beside the clip tests.
  SkyvaneLib::CPreviewUI* OpenWithAClip(const std::string& clip, const char* picture = nullptr);
  // Sends a notification as the control of that name would.
  void NotifyFrom(const char* name, const char* type, WPARAM wParam = 0);
  SkyvaneLib::CControlUI* Control(const char* name);
  // The index of a text line in the trace, or -1.
  long LineOf(const std::string& text) const;

  std::unique_ptr<TraceCapture> trace_;
  std::unique_ptr<PrivateSections> sections_;  // the studio's sections under names of this test
  SkyvaneLib::CHalvorneFrameWnd* frame_ = nullptr;
  HWND hwnd_ = nullptr;
  bool quit_ = false;
};

}  // namespace testsupport
