// The studio's main window: a borderless window built from "skin.xml" with its eleven pages, the services of a
// run (load monitors, web server, RTSP server, robot link, tray icon, information thread) and the pool of
// user-action workers.
//
// Threads: the window, its controls and its members belong to the UI thread. Workers (user actions, the
// information thread) reach them only through PostToUi, which never waits; the preview's own operations that
// are made for workers (adds, play controls, queries) are called from the workers directly.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/main/ActionPool.h"
#include "app/main/InfoThread.h"
#include "app/main/NotifyRoutes.h"
#include "app/main/RtspServer.h"
#include "appcontrols/browser/FindFile.h"
#include "appcontrols/lists/MediaItem.h"
#include "foundation/StdString.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"
#include "ui/core/UIBase.h"
#include "ui/core/UIManager.h"

struct WebServerContext;

namespace SkyvaneLib {

class CDiagramEditorUI;
class CFriendsUI;
class CPreviewUI;
class CSystemTray;
class UIRobot;
class CComboUI;
class CTreeListUI;

// The 25 user actions.
enum TypeActionUser {
  CONNECT_ROBOT = 0,
  DECONNECT_ROBOT = 1,
  QUIT = 2,
  FIND_FILE_FOLDER = 3,
  FIND_FILE = 4,
  LOAD_IMAGE = 5,
  CONNECT_DEVICE_VIDEO = 6,
  DISCONNECT_DEVICE_VIDEO = 7,
  LOAD_VIDEO = 8,
  PAUSE_VIDEO = 9,
  STOP_VIDEO = 10,
  LOAD_AUDIO = 11,
  CONNECT_DEVICE_AUDIO = 12,
  DISCONNECT_DEVICE_AUDIO = 13,
  PLAY_AUDIO = 14,
  PAUSE_AUDIO = 15,
  STOP_AUDIO = 16,
  FIND_FILE_AUTOMATE = 17,
  SAVE_FILE_AUTOMATE = 18,
  SAVE_AS_FILE_AUTOMATE = 19,
  SUP_ITEM_LIST = 20,
  SUP_ALL_ITEM_LIST = 21,
  ADD_ALL_ITEM_LIST = 22,
  WEB_HELP = 23,
  WEB_SITE = 24,
};
const char* ActionName(int action);
// The media tab kinds' names of the traces ("NONE_TYPE" .. "MIXER_AUDIO"); "" outside the table.
const char* OngletName(int kind);

class CHalvorneFrameWnd : public CWindowWnd, public INotifyUI {
 public:
  enum { FRAME_CONTROLS = 16 };
  // Messages of the popup menus and the tray.
  enum : UINT {
    WM_FIND_FILE = 4025,
    WM_FIND_FILE_FOLDER = 4026,
    WM_WEB_HELP = 4027,
    WM_WEB_SITE = 4028,
    WM_TRAY_NOTIFY = 37768,
  };
  enum : UINT { ID_ABOUT = 40005, ID_QUIT = 40006, ID_OPTIONS = 40007 };

  CHalvorneFrameWnd();
  virtual ~CHalvorneFrameWnd();
  CHalvorneFrameWnd(const CHalvorneFrameWnd&) = delete;
  CHalvorneFrameWnd& operator=(const CHalvorneFrameWnd&) = delete;

  const char* GetWindowClassName() const override;
  UINT GetClassStyle() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
  void Notify(TNotifyUI& msg) override;

  void Init();
  void DestroyApplication();
  // The preview's end; its sound thread (whose stop DestroyApplication began) is waited for at most `soundWaitMs`.
  void DestroyPreview(DWORD soundWaitMs);
  void ProcessThread(int action, int arg1, int arg2);
  void OnWindowInit();
  void RefreshAdjustControls();
  void ResetAdjustControls();
  // The image slideshow (its period is the slideshow delay) and the position displays of the playing audio and
  // video files (every 500 ms). A set on a running timer and a close on a stopped one do nothing.
  bool SetTimer();
  void CloseTimer();
  bool SetTimerDurationAudio();
  void CloseTimerDurationAudio();
  bool SetTimerDurationVideo();
  void CloseTimerDurationVideo();
  // Another kind of source than a video file into the selected slot (any thread): a video file it replaces ends
  // with its position ticks (a loop would bring it back), which go on for the other picture's clip.
  bool ReplaceSource(CPreviewUI* preview, int kind, int value, void* data, int width, int height);
  void EndVideoPlayback();
  void OnTimerLoadImage(int id);
  void OnTimerDurationAudio(int id);
  void OnTimerDurationVideo(int id);

  // The control of the current preview name ("live" unless "lst_prev" chose another); null when absent.
  CPreviewUI* CurrentPreview() const;
  CPaintManagerUI& PaintManager() { return m_pm; }
  // The control of that name when it is a T (a skin may hold any control under a name).
  template <class T>
  T* FindAs(const char* name) const {
    return dynamic_cast<T*>(m_pm.FindControl(name));
  }
  // Whether a thread left running past its shutdown wait may still use this object: it must then stay.
  bool MustOutliveShutdown() const { return m_bKeepAlive; }
  // Runs fn on the UI thread later, with this window if it still exists then. Any thread; never waits.
  void PostToUi(std::function<void(CHalvorneFrameWnd&)> fn);
  // The same for a window held weakly (from a thread that may outlive it).
  static void PostToWindow(std::weak_ptr<CHalvorneFrameWnd*> alive, std::function<void(CHalvorneFrameWnd&)> fn);

  // What the initialisation started (tests).
  WebServerContext* WebContext() const { return m_pWebContext; }
  CSablewick* Sablewick() const { return m_pSablewick; }
  UIRobot* Robot() const { return m_pRobot; }
  CSystemTray* Tray() const { return m_pTray; }
  bool InfoThreadRunning() const { return m_pThreadInfo != nullptr; }
  const std::shared_ptr<CActionPool>& Pool() const { return m_pool; }

  // The listening port of the web server (tests use a port of their own; "8080" otherwise).
  static void SetWebPort(const char* port);
  // The folder the web server serves (the program's "www/TessalyWeb/" unless set).
  static void SetWebRoot(const char* folder);

  // Whether a capture device is one of the system's own virtual devices (whole names, exactly), never offered.
  static bool IsOwnDevice(const char* name, bool audio);
  // The device a capture combo's item stands for (its place in the device list), or -1 for the placeholder,
  // a missing item or a missing combo.
  static int DeviceOfItem(CComboUI* combo, int item);
  // The item of a combo that stands for a device, or 0 (the placeholder) when none does.
  static int ItemOfDevice(CComboUI* combo, int device);

 private:
  friend struct HalvorneTestAccess;
  struct UiState;
  // What identifies a media row whose delete button was pressed, kept until its removal runs: an emptying or a
  // rebuild asked for before the press may run first, which frees its nodes.
  struct RowRemoval {
    Node* node = nullptr;  // not owned: compared, and used only once found in the list again
    bool folder = false;
    CStdString name, id, path;
  };
  // A list action (a row's removal, an emptying, a rebuild) asked for on the UI thread and kept there until a
  // worker's post runs it: the workers post in any order, the steps run in the order asked.
  struct ListStep {
    int action = 0;
    int kind = 0;
    RowRemoval row;  // the removal's
  };

  // Window messages.
  LRESULT OnCreate();
  LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam);
  LRESULT Framework(UINT uMsg, WPARAM wParam, LPARAM lParam);
  void ShowFromTray();

  // Initialisation steps.
  void StartWebServer();
  void StartTray();
  // Whether the tray holds the icon now (one that appears later takes it then): only then may the window hide
  // to it.
  bool TrayShown() const;
  void StartInfoThread();
  void PublishInfo(short cpu);

  // Notification handlers other than the click.
  void OnShowActiveX(TNotifyUI& msg);
  void OnRichChange();
  void OnCalendar(NotifyRoute route);
  void OnClickPreview(NotifyRoute route);
  void OnLink(TNotifyUI& msg);
  void OnSelectChanged(const NotifyTarget& target);
  void OnItemSelect(const NotifyTarget& target, TNotifyUI& msg);
  void OnValueChanged(const NotifyTarget& target, TNotifyUI& msg);
  void OnItemClickSup(TNotifyUI& msg);
  void OnItemClick(TNotifyUI& msg);
  void OnDeviceSelected(const char* combo, const char* button, int activeDevice);
  void ChoosePreview(int item);
  void OnDiagramTool(int item);
  void SlotChangeRefresh();
  void SelectTab(const char* tab, int page);
  void SelectOption(const char* name);

  // The click handlers the main window needs for its own frame and sources.
  void OnClick(TNotifyUI& msg);
  void TakeSnapshot();
  // The page buttons by name; false when the name is not one of them.
  bool OnPageClick(CControlUI* sender, CPreviewUI* preview);
  bool OnPageClickRest(CControlUI* sender, CPreviewUI* preview);
  // The colour swatches and the robot's motion buttons, by what their names contain.
  void OnPatternClick(CControlUI* sender, CPreviewUI* preview);
  void PlayMedia(bool video);
  // A library row's own play button: what the page's play button does, for that row.
  void PlayRow(CControlUI* button);
  void StopMedia(bool video);
  void StepImage(bool next);
  void StepTextTransparency(CControlUI* sender, CPreviewUI* preview);
  void ChooseScreenArea(int area, CPreviewUI* preview);
  void ToggleGray(CPreviewUI* preview);
  void ShowGrayState(bool gray);
  // The record of a media kind at an index of the current preview (a copy); false when there is none.
  bool CurrentRecordAt(int kind, int index, FriendListItemInfo& record);
  // The selection of a media list (-1 counts as 0), or -1 when the list is missing or empty.
  int MediaSelection(int kind);
  // The video page shows the clip of the picture chosen (the big one or the small one): playing or paused, its
  // length, time and "Son"; none when that picture holds no clip that plays.
  void ShowChosenVideo();
  // One position tick of the audio or video file.
  void PositionTick(bool video);
  // The tick of one file: the audio file (slot -1) or the clip of a picture slot, shown on the page or not.
  void FileTick(CPreviewUI* preview, bool video, int slot, bool shown);
  // The row and record of the clip playing in a picture slot, among that slot's video records; -1 when none.
  int OnAirVideoRecord(CPreviewUI* preview, int slot, FriendListItemInfo& record);
  // A video's pause or stop, on the clip of a picture slot.
  void VideoControl(int action, int slot);
  // The position ticks run while a clip plays in either picture (it loops or ends by itself at its end).
  void FollowClipsOnAir();
  // A timer and its callback, bound to a tick of this window; false (nothing kept) when one runs already, when
  // the callback cannot be made (traced with callbackLine) or the timer cannot (no memory, or the timer table is
  // full: traced with timerLine).
  bool StartTimer(std::unique_ptr<UITimer>& timer, std::unique_ptr<UITimerCallbackBase>& callback,
                  void (CHalvorneFrameWnd::*tick)(int), int period, const char* scope, const char* timerLine,
                  const char* callbackLine);

  // "windowinit": lists and labels. Each list fill does nothing without its combo.
  void FillDeviceCombos();
  void FillResolutionCombo(CComboUI* combo);
  void FillFrameRateCombo(CComboUI* combo);
  void FillRobotProfileCombo(CComboUI* combo);
  void FillUserProfile();

  // The automation page.
  void FillDiagramToolbar();
  CDiagramEditorUI* DiagramEditor();
  // UI thread: a save's bytes made and handed to a worker that writes them; what the worker found, shown.
  void StartDiagramWrite(int kind);
  void DiagramSaved(bool written);

  // User actions: the work of each one on its worker (the pool's work function).
  void RunAction(const ActionSlot& slot);
  // A start asked for anew (a queued one comes back here with the record it was asked with).
  void StartAction(const ActionSlot& request);
  // An action as ProcessThread asks for it: a load with the copy of its record.
  ActionSlot Request(int action, int arg1, int arg2);
  // A loop's replay of the clip playing in a picture slot (its record, at that slot's row): into that slot, unless
  // its source changes first.
  void ReplayVideo(int slot, int row, const FriendListItemInfo& record);
  CStdString BalloonText(int action, const FriendListItemInfo* record);
  void ShowBalloon(const CStdString& text);
  void ActionConnectDevice(const ActionSlot& s, bool audio);
  void ActionDisconnectDevice(bool audio);
  void ActionLoadImage(const ActionSlot& s);
  void ActionLoadVideo(const ActionSlot& s);
  void ActionLoadAudio(const ActionSlot& s);
  void ActionMediaControl(const ActionSlot& s);
  // On the UI thread: a file's page once it no longer plays ("Lecture" shown); a stopped one's time, duration and
  // sound controls back to nothing.
  void ShowFileHalted(bool video, bool stopped);
  // On the UI thread: the clip's "Son" and its volume, on while the chosen picture's clip has its sound.
  void ShowVideoSound(CPreviewUI* preview);
  // On the UI thread: whether the page shows the clip of that picture slot (the one chosen in the preview shown).
  bool ShowsClipOf(int slot) const;
  // A video's sound joins its pictures once its device opened, after the play that asked for it: "Son" follows
  // (on the UI thread, for the preview shown).
  void WatchVideoSound(CPreviewUI* preview);
  void ShowJoinedSound(CPreviewUI* preview);
  // On a load's worker, when it ends however it ends: the play it was asked for is over.
  void PlayOver(const ActionSlot& s, bool video);
  // On a load's worker: the video file into the selected slot, true when its pictures went on air; what follows
  // when the preview refused the file (or a loop's replay did not open it).
  bool LoadVideo(CPreviewUI* preview, char* file);
  // A video's is the clip of a picture slot (-1: the one chosen).
  void FileNotLoaded(CPreviewUI* preview, bool video, const CStdString& path, bool replay, int slot = -1);
  // Any thread: a box of the studio window about the files the operator chose, shown on the UI thread.
  void ShowFileBox(const CStdString& text, UINT icon);
  void ActionBrowse(const ActionSlot& s);
  void ActionDiagram(const ActionSlot& s);
  void ActionOpenPage(const char* path);
  void ActionRobot(bool connect, int profile);
  void ConnectRobotUI(int profile);
  void DisconnectRobotUI(int profile);
  // What workers may read: the preview shown (set on the UI thread) and a copy of one of its records.
  CPreviewUI* WorkerPreview() const;
  bool RecordAt(int kind, int index, FriendListItemInfo& record);

  // UI-thread helpers of the actions.
  // Asks for a list action: its worker (balloon, trace) posts its number, and every step asked for up to it runs.
  void RequestListAction(int action, int kind, RowRemoval row);
  void RequestListAction(int action, int kind);
  void ListAction(const ActionSlot& s);
  void RunListStep(const ListStep& step);
  RowRemoval RowToRemove(int kind, Node* node);
  // Removes the row, when it is still in the list, with its records (a folder's with its files' records).
  void RemoveRow(int kind, const RowRemoval& row);
  void ShowFlashProcess(int kind, bool show);
  // On a worker, made once its action has shown the busy animation of `kind`: when the action is left by an
  // exception, the animation is counted down as the action's normal end does (in its own post).
  class BusyUntilThrow {
   public:
    BusyUntilThrow(CHalvorneFrameWnd& window, int kind);
    ~BusyUntilThrow();
    BusyUntilThrow(const BusyUntilThrow&) = delete;
    BusyUntilThrow& operator=(const BusyUntilThrow&) = delete;

   private:
    CHalvorneFrameWnd& m_window;
    const int m_kind;
    const int m_exceptions;  // exceptions under way when it was made
  };
  void ShowMediaList(int kind);
  // The heading of a folder in a media list (a folder record keeps the folder's path), or null.
  Node* FolderHeading(int kind, const CStdString& folder);
  Node* AddMediaItem(int kind, bool folder, const CStdString& name, const CStdString& ext, const CStdString& path,
                     const Metadata& metadata, Node* parent, int index);
  CFriendsUI* MediaList(int kind);
  // The image, video or sound list of which `row` is a row, with its kind (5, 6, 11); null for any other control.
  CFriendsUI* MediaListOfRow(CControlUI* row, int& kind);
  void SetRecentLabel(int kind);
  void EnableRobotButtons(bool connected, int profile);
  void ShowDeviceLabels();
  // A capture device's button, sound controls and labels once it was connected (on) or removed.
  void ShowDeviceState(bool audio, bool on);
  void SetControlText(const char* name, const CStdString& text);
  void ShowControl(const char* name, bool visible);
  void EnableControl(const char* name, bool enabled);
  // A negative maximum or value leaves it as it is.
  void SetSlider(const char* name, int maximum, int value, bool enabled);

  CPaintManagerUI m_pm;
  std::map<int, ListStep> m_listSteps;  // by the number the list action carries; UI thread
  int m_nLastListStep = 0;
  std::vector<FriendListItemInfo> m_aDiagramTools;
  std::shared_ptr<CActionPool> m_pool;
  bool m_bAudioSliderHeld = false;
  bool m_bVideoSliderHeld = false;
  bool m_bShuffleImage = false;
  bool m_bLoopImage = false;
  bool m_bSlideshowPicking = false;  // UI thread: a slideshow tick is choosing the next image
  bool m_bLoopAudio = false;
  bool m_bReplayAudio = false;
  bool m_bLoopVideo = false;
  bool m_bReplayVideo[2] = {false, false};  // per picture slot
  // The loads "Lecture" asked for that are not over yet (audio, video): until then the slot or the sound entry may
  // still hold the file stopped before, whose end is no longer the one on air.
  int m_nPlaysPending[2] = {0, 0};
  int m_nBusyImage = 0, m_nBusyVideo = 0, m_nBusyAudio = 0;  // UI thread
  UIThread* m_pThreadInfo = nullptr;
  std::shared_ptr<InfoThreadState> m_pInfo;
  int m_rcCapture[4];  // x, y, width, height of the custom screen area
  int m_nMaxWidth, m_nMaxHeight;
  double m_dScreenRefresh = 0;
  double m_dSlideshowDelay = 5;
  CStdString m_sPreviewName = "live";
  int m_nSnapshot = 1;
  int m_nSoundOutput = -1;
  int m_nResolution = 12;
  int m_nFrameRate = 10;
  CControlUI* m_pFrame[FRAME_CONTROLS] = {};
  CSablewick* m_pSablewick = nullptr;
  UIRobot* m_pRobot = nullptr;
  UIThreadSafe m_ThreadSafe;
  CSystemTray* m_pTray = nullptr;
  // The callbacks outlive their timers (the timers are declared after them, so they go first).
  std::unique_ptr<UITimerCallbackBase> m_pCallbackSlideshow, m_pCallbackAudio, m_pCallbackVideo;
  std::unique_ptr<UITimer> m_pSlideshowTimer, m_pTimerAudio, m_pTimerVideo;
  WebServerContext* m_pWebContext = nullptr;
  bool m_bKeepAlive = false;
  std::mutex m_mediaLock;    // serialises the media actions among themselves
  std::mutex m_recordsLock;  // guards the preview's media records and m_sProposedDiagram
  CStdString m_sProposedDiagram;  // the file "save as" proposes, set on the UI thread for the worker
  std::atomic<CPreviewUI*> m_pWorkerPreview{nullptr};
  // Posted calls hold this weakly: once the window is gone they do nothing.
  std::shared_ptr<CHalvorneFrameWnd*> m_pAlive;
};

// Printing of the automation page's diagram: the print dialog, then the editor's pages; the page set-up chooses
// the margins of the prints for the rest of the run.
void PrintDiagram(HWND owner, CDiagramEditorUI* editor);
void PageSetupDiagram(HWND owner);
UINT_PTR CALLBACK PagePaintHook(HWND, UINT message, WPARAM wParam, LPARAM lParam);
RECT& DiagramPrintMargins();

// The main window of the run (null outside the main phase); the crash handling reads it.
extern CHalvorneFrameWnd* g_pMainFrame;

}  // namespace SkyvaneLib
