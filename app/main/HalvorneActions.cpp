// The user actions: ProcessThread on the UI thread (balloon, then a worker of the pool), and the work of each
// action on its worker. What a worker changes on screen it posts to the UI thread; the preview's own worker
// operations (adds, play controls) are called directly; a load works on the copy of its record that the UI
// thread took when it was asked for.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/main/ClickSteps.h"
#include "app/main/FileProblems.h"
#include "app/main/HalvorneFrameWnd.h"
#include "app/main/MediaRows.h"
#include "app/shell/VendorService.h"
#include "app/shell/SystemTray.h"
#include "appcontrols/browser/FindFile.h"
#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "foundation/TraceFunc.h"
#include "media/preview/PreviewUI.h"
#include "media/robot/UIRobot.h"
#include "media/sources/UIFileImage.h"
#include "plat/com.h"
#include "plat/kernel.h"
#include "plat/shell.h"
#include "ui/controls/combo/UICombo.h"
#include "ui/controls/progress/UIProgress.h"

namespace SkyvaneLib {

namespace {

const char* const kImageTypes[] = {"gif", "jpeg", "jpg", "png", "bmp"};
const char* const kVideoTypes[] = {"mpg", "mpeg", "avi", "asf", "ogg", "mp4", "wmv"};
const char* const kAudioTypes[] = {"wav", "mp3", "mid", "wma"};

template <size_t N>
const char* TypeName(const char* const (&table)[N], int format) {
  return format >= 0 && format < static_cast<int>(N) ? table[format] : "";
}

// "%02d:%02d:%02d" of a duration inside a format, without the shared buffer of the time texts (workers call it).
CStdString TimeText(const char* format, double seconds) {
  const int total = seconds > 0 ? static_cast<int>(seconds) : 0;
  char clock[32];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", total / 3600, total / 60 % 60, total % 60);
  CStdString text;
  text.Format(format, clock);
  return text;
}

constexpr const char* kZeroTime = "{p}{c #2F6F95}{b}00:00:00{/b}{/c}{y 20}{n}{/p}";
constexpr const char* kZeroDuration = "{p}{c #2F6F95}{b}/00:00:00{/b}{/c}{y 20}{n}{/p}";
constexpr const char* kDurationFormat = "{p}{c #2F6F95}{b}/%s{/b}{/c}{y 20}{n}{/p}";

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// On the UI thread.

// The kind of media record an action loads (5, 6, 11), 0 for the other actions.
static int LoadedKind(int action) {
  return action == LOAD_IMAGE ? 5 : action == LOAD_VIDEO ? 6 : action == LOAD_AUDIO ? 11 : 0;
}

CStdString CHalvorneFrameWnd::BalloonText(int action, const FriendListItemInfo* record) {
  CStdString text;
  if (!CurrentPreview()) return text;
  if (LoadedKind(action) == 0) {
    text = ActionName(action);
    return text;
  }
  if (!record) return text;
  const CStdString size = SizeText(record->size);
  if (action == LOAD_IMAGE) {
    text.Format("File = %s \nType = %s \nDimensions = %dx%d \nTaille = %s", record->nick_name.GetData(),
                TypeName(kImageTypes, record->format), record->width, record->height, size.GetData());
  } else if (action == LOAD_VIDEO) {
    text.Format("File = %s \nType = %s \nDimensions = %dx%d \nDuration = %ds \nTaille = %s",
                record->nick_name.GetData(), TypeName(kVideoTypes, record->format), record->width, record->height,
                static_cast<int>(record->duration), size.GetData());
  } else {
    text.Format("File = %s \nType = %s \nBitRate = %dKb/s \nDuration = %ds \nTaille = %s",
                record->nick_name.GetData(), TypeName(kAudioTypes, record->format), record->bit_rate,
                static_cast<int>(record->duration), size.GetData());
  }
  return text;
}

void CHalvorneFrameWnd::ShowBalloon(const CStdString& text) {
  if (m_pTray) m_pTray->ShowBalloon(text, 10000);
}

ActionSlot CHalvorneFrameWnd::Request(int action, int arg1, int arg2) {
  // A load takes its record now: the worker gets the file it was asked for whatever the lists become meanwhile.
  std::shared_ptr<const FriendListItemInfo> record;
  FriendListItemInfo copy;
  if (const int kind = LoadedKind(action); kind != 0 && RecordAt(kind, arg1, copy) && !copy.folder)
    record = std::make_shared<const FriendListItemInfo>(std::move(copy));
  return ActionSlot{0, action, arg1, arg2, std::move(record)};
}

void CHalvorneFrameWnd::ProcessThread(int action, int arg1, int arg2) { StartAction(Request(action, arg1, arg2)); }

void CHalvorneFrameWnd::ReplayVideo(int slot, int row, const FriendListItemInfo& record) {
  CPreviewUI* preview = CurrentPreview();
  if (!preview) return;
  ActionSlot request{0, LOAD_VIDEO, row, 6, std::make_shared<const FriendListItemInfo>(record)};
  // Taken now, on this thread: a source the operator chooses from now on wins over the replay.
  const CPreviewUI::SlotTicket ticket = preview->TakeSlotTicket(slot);
  request.replaySlot = ticket.slot;
  request.replayChanges = ticket.changes;
  StartAction(request);
}

void CHalvorneFrameWnd::VideoControl(int action, int slot) {
  ActionSlot request = Request(action, 0, 0);
  request.slot = slot;
  StartAction(request);
}

void CHalvorneFrameWnd::FollowClipsOnAir() {
  CPreviewUI* preview = CurrentPreview();
  if (preview && (preview->DeviceStatusVideo(0) == WAVE_STATUS_STARTED ||
                  preview->DeviceStatusVideo(1) == WAVE_STATUS_STARTED))
    SetTimerDurationVideo();
}

void CHalvorneFrameWnd::StartAction(const ActionSlot& request) {
  const int action = request.action;
  int arg1 = request.arg1;
  ShowBalloon(BalloonText(action, request.record.get()));
  UITraceFunc scope("CHalvorneFrameWnd::ProcessThread");
  // What a worker needs of the controls is read here, on their thread.
  if (action == SAVE_AS_FILE_AUTOMATE) {
    if (CDiagramEditorUI* editor = DiagramEditor()) {
      const CStdString folder = editor->GetDirFile();
      const CStdString proposed = (folder.IsEmpty() ? CPaintManagerUI::GetInstancePath() + "autom/" : folder) +
                                  editor->GetFileName();
      std::lock_guard<std::mutex> lock(m_recordsLock);
      m_sProposedDiagram = proposed;
    }
  }
  if (action == CONNECT_ROBOT || action == DECONNECT_ROBOT) {
    auto* profiles = FindAs<CComboUI>("profil_robot");
    arg1 = profiles ? DeviceOfItem(profiles, profiles->GetCurSel()) : -1;
  }
  ActionSlot started = request;
  started.arg1 = arg1;
  // A save's bytes are made here; its worker writes them.
  if (action == SAVE_FILE_AUTOMATE && !started.diagramSave) {
    CDiagramEditorUI* editor = DiagramEditor();
    if (!editor) return;
    if (editor->GetDirFile().IsEmpty()) {
      // No file yet: "Enregistrer sous" in the "autom" folder.
      ProcessThread(SAVE_AS_FILE_AUTOMATE, 0, request.arg2);
    } else {
      StartDiagramWrite(request.arg2);
    }
    return;
  }
  m_pool->StartAction(std::move(started));
}

// ---------------------------------------------------------------------------------------------------------------
// On the workers.

void CHalvorneFrameWnd::RunAction(const ActionSlot& s) {
  switch (s.action) {
    case CONNECT_ROBOT: ActionRobot(true, s.arg1); break;
    case DECONNECT_ROBOT: ActionRobot(false, s.arg1); break;
    case FIND_FILE_FOLDER:
    case FIND_FILE: ActionBrowse(s); break;
    case LOAD_IMAGE: ActionLoadImage(s); break;
    case CONNECT_DEVICE_VIDEO: ActionConnectDevice(s, false); break;
    case DISCONNECT_DEVICE_VIDEO: ActionDisconnectDevice(false); break;
    case LOAD_VIDEO: ActionLoadVideo(s); break;
    case LOAD_AUDIO: ActionLoadAudio(s); break;
    case CONNECT_DEVICE_AUDIO: ActionConnectDevice(s, true); break;
    case DISCONNECT_DEVICE_AUDIO: ActionDisconnectDevice(true); break;
    case PAUSE_VIDEO:
    case STOP_VIDEO:
    case PAUSE_AUDIO:
    case STOP_AUDIO: ActionMediaControl(s); break;
    case FIND_FILE_AUTOMATE:
    case SAVE_FILE_AUTOMATE:
    case SAVE_AS_FILE_AUTOMATE: ActionDiagram(s); break;
    case SUP_ITEM_LIST:
    case SUP_ALL_ITEM_LIST:
    case ADD_ALL_ITEM_LIST: {
      // List rows belong to the UI thread: the whole action goes there.
      const ActionSlot copy = s;
      PostToUi([copy](CHalvorneFrameWnd& w) { w.ListAction(copy); });
      break;
    }
    case WEB_HELP: ActionOpenPage("/pro/faq.php"); break;
    case WEB_SITE: ActionOpenPage("/pro/"); break;
    default: break;  // QUIT and PLAY_AUDIO do nothing
  }
}

void CHalvorneFrameWnd::ActionConnectDevice(const ActionSlot& s, bool audio) {
  const bool com = SUCCEEDED(::CoInitialize(nullptr));
  if (!audio && !com) return;
  UITraceFunc scope(audio ? "CONNECT_DEVICE_AUDIO" : "CONNECT_DEVICE_VIDEO");
  const int kind = audio ? 10 : 2;
  PostToUi([kind](CHalvorneFrameWnd& w) { w.ShowFlashProcess(kind, true); });
  const BusyUntilThrow busy(*this, kind);
  CPreviewUI* preview = WorkerPreview();
  const bool connected =
      preview && (audio ? preview->ActivateMedia(TYPE_MEDIA_HARDWARE_AUDIO, s.arg1, nullptr, 0, 0)
                        : ReplaceSource(preview, TYPE_MEDIA_HARDWARE, s.arg1, nullptr, 0, 0));
  PostToUi([kind, audio, connected](CHalvorneFrameWnd& w) {
    if (connected) w.ShowDeviceState(audio, true);
    w.ShowFlashProcess(kind, false);
  });
  if (com) ::CoUninitialize();
}

void CHalvorneFrameWnd::ActionDisconnectDevice(bool audio) {
  const int kind = audio ? 10 : 2;
  PostToUi([kind](CHalvorneFrameWnd& w) { w.ShowFlashProcess(kind, true); });
  const BusyUntilThrow busy(*this, kind);
  CPreviewUI* preview = WorkerPreview();
  const bool removed = preview && (audio ? preview->SupMediaHardwareAudio() : preview->SupMediaHardware());
  PostToUi([kind, audio, removed](CHalvorneFrameWnd& w) {
    if (removed) w.ShowDeviceState(audio, false);
    if (removed && !audio) w.RefreshAdjustControls();  // the slot may be empty now
    w.ShowFlashProcess(kind, false);
  });
}

void CHalvorneFrameWnd::ShowDeviceState(bool audio, bool on) {
  SetControlText(audio ? "appbtn_a" : "appbtn", on ? "Desactiver" : "Activer");
  if (audio) {
    EnableControl("audio_d_btn", on);
    SetSlider("slide_mix_d", -1, on ? 100 : 0, on);
  } else {
    ShowDeviceLabels();
  }
}

void CHalvorneFrameWnd::ActionLoadImage(const ActionSlot& s) {
  UITraceFunc scope("LOAD_IMAGE");
  std::lock_guard<std::mutex> lock(m_mediaLock);
  PostToUi([](CHalvorneFrameWnd& w) { w.ShowFlashProcess(5, true); });
  const BusyUntilThrow busy(*this, 5);
  CPreviewUI* preview = WorkerPreview();
  if (preview && s.record) {
    const FriendListItemInfo& record = *s.record;
    // The preview takes the path as text, and decodes the picture here, on this worker.
    std::string file(record.path.GetData());
    // One the preview cannot show leaves the picture on air as it was; the operator's choice says why.
    if (!ReplaceSource(preview, TYPE_MEDIA_IMAGE, 0, file.data(), record.width, record.height) && !s.slideshow)
      ShowFileBox(NotPlayedText(ShownName(record.path, ""), WhyNotPlayed(record.path.GetData(), false)),
                  MB_ICONERROR);
    PostToUi([](CHalvorneFrameWnd& w) {
      const double delay = w.m_dSlideshowDelay > 0 ? w.m_dSlideshowDelay : 1;
      if (CPreviewUI* p = w.CurrentPreview())
        if (auto* image = static_cast<UIFileImage*>(p->GetCaptureVideo(TYPE_MEDIA_IMAGE))) image->SetFrameRate(1.0 / delay);
    });
  }
  PostToUi([](CHalvorneFrameWnd& w) { w.ShowFlashProcess(5, false); });
}

namespace {

// Runs its work when the scope ends, however it ends.
template <class F>
struct AtScopeEnd {
  F work;
  ~AtScopeEnd() { work(); }
};
template <class F>
AtScopeEnd(F) -> AtScopeEnd<F>;

}  // namespace

void CHalvorneFrameWnd::PlayOver(const ActionSlot& s, bool video) {
  if (!s.play) return;
  try {
    PostToUi([video](CHalvorneFrameWnd& w) {
      if (w.m_nPlaysPending[video ? 1 : 0] > 0) w.m_nPlaysPending[video ? 1 : 0]--;
    });
  } catch (const std::bad_alloc&) {
    // Nothing more can be done on the way out.
  }
}

void CHalvorneFrameWnd::ActionLoadVideo(const ActionSlot& s) {
  UITraceFunc scope("LOAD_VIDEO");
  const AtScopeEnd over{[this, &s] { PlayOver(s, true); }};
  std::lock_guard<std::mutex> lock(m_mediaLock);
  PostToUi([](CHalvorneFrameWnd& w) { w.ShowFlashProcess(6, true); });
  const BusyUntilThrow busy(*this, 6);
  CPreviewUI* preview = WorkerPreview();
  if (preview && s.record) {
    const FriendListItemInfo& record = *s.record;
    // The preview takes the path as text.
    std::string file(record.path.GetData());
    const int seconds = static_cast<int>(record.duration);
    const CStdString duration = TimeText(kDurationFormat, record.duration);
    // The picture it plays in: a loop's replay names it, a load goes into the chosen one.
    const int slot = s.replaySlot >= 0 ? s.replaySlot : preview->ChosenSlot();
    // The clip's length, and its "Son" as its sound source stands when this is shown: a clip whose sound device
    // was lost plays without it (one whose device is still opening gets it once it joins: ShowJoinedSound). Only
    // on the page of its picture: the next pass of the other picture's loop is not the chosen one's.
    auto showLoaded = [seconds, duration, preview, slot] {
      return [seconds, duration, preview, slot](CHalvorneFrameWnd& w) {
        if (!w.ShowsClipOf(slot)) return;
        w.SetSlider("slide_time_v", seconds, -1, true);
        w.SetControlText("duration_v", duration);
        w.ShowVideoSound(preview);
      };
    };
    auto showPlaying = [slot](bool playing) {
      return [slot, playing](CHalvorneFrameWnd& w) {
        if (!w.ShowsClipOf(slot)) return;
        w.ShowControl("play_v_btn", !playing);
        w.ShowControl("pause_v_btn", playing);
      };
    };
    // A paused video resumes without loading again.
    const bool resume = s.arg2 != 0 && preview->DeviceStatusVideo() == WAVE_STATUS_PAUSED;
    if (s.replaySlot >= 0) {
      // A loop's replay: opened ahead, the new pass plays with its sound where the last one ends.
      const CPreviewUI::SlotTicket ticket{s.replaySlot, s.replayChanges};
      bool opened = true;
      // Asked on the UI thread, where the loop's flag lives: turned off meanwhile, the pass ends as without a loop.
      if (preview->ReplayVideo(ticket, file.data(), [this] { return m_bLoopVideo; }, &opened)) {
        PostToUi(showLoaded());
      } else if (!opened) {
        FileNotLoaded(preview, true, record.path, true, s.replaySlot);
      }
    } else if (!resume && !LoadVideo(preview, file.data())) {
      FileNotLoaded(preview, true, record.path, false);
    } else if (s.arg2 != 0) {
      preview->PlayVideo();
      preview->PlayAudio(TYPE_MEDIA_VIDEO);
      if (!resume) PostToUi(showLoaded());
      PostToUi(showPlaying(true));
    } else {
      PostToUi(showLoaded());
      PostToUi(showPlaying(false));
    }
  }
  PostToUi([slot = s.replaySlot](CHalvorneFrameWnd& w) {
    w.ShowFlashProcess(6, false);
    if (slot == 0 || slot == 1) {
      w.m_bReplayVideo[slot] = false;
    } else {
      w.m_bReplayVideo[0] = w.m_bReplayVideo[1] = false;
    }
  });
}

void CHalvorneFrameWnd::ActionLoadAudio(const ActionSlot& s) {
  UITraceFunc scope("LOAD_AUDIO");
  const AtScopeEnd over{[this, &s] { PlayOver(s, false); }};
  std::lock_guard<std::mutex> lock(m_mediaLock);
  PostToUi([](CHalvorneFrameWnd& w) { w.ShowFlashProcess(11, true); });
  const BusyUntilThrow busy(*this, 11);
  CPreviewUI* preview = WorkerPreview();
  if (preview && s.record) {
    const FriendListItemInfo& record = *s.record;
    // The preview takes the path as text.
    std::string file(record.path.GetData());
    const int seconds = static_cast<int>(record.duration);
    const CStdString duration = TimeText(kDurationFormat, record.duration);
    auto soundControls = [](CHalvorneFrameWnd& w) {
      w.EnableControl("audio_fa_btn", true);
      w.SetSlider("slide_mix_fa", -1, 100, true);
    };
    const bool resume = s.arg2 != 0 && preview->DeviceStatusAudio(TYPE_MEDIA_AUDIO) == WAVE_STATUS_PAUSED;
    if (!resume && !preview->ActivateMedia(TYPE_MEDIA_AUDIO, 0, file.data(), 0, 0)) {
      FileNotLoaded(preview, false, record.path, false);
    } else if (s.arg2 != 0) {
      if (!resume) {
        PostToUi([seconds, duration, soundControls](CHalvorneFrameWnd& w) {
          w.SetSlider("slide_time_a", seconds, -1, true);
          w.SetControlText("duration_a", duration);
          soundControls(w);
        });
      }
      preview->PlayAudio(TYPE_MEDIA_AUDIO);
      PostToUi([](CHalvorneFrameWnd& w) {
        w.ShowControl("play_a_btn", false);
        w.ShowControl("pause_a_btn", true);
      });
    } else {
      PostToUi([soundControls](CHalvorneFrameWnd& w) {
        w.ShowControl("play_a_btn", true);
        w.ShowControl("pause_a_btn", false);
        soundControls(w);
      });
    }
  }
  PostToUi([](CHalvorneFrameWnd& w) {
    w.ShowFlashProcess(11, false);
    w.m_bReplayAudio = false;
  });
}

// Pause and stop of the video and of the audio file.
void CHalvorneFrameWnd::ActionMediaControl(const ActionSlot& s) {
  std::lock_guard<std::mutex> lock(m_mediaLock);
  const bool video = s.action == PAUSE_VIDEO || s.action == STOP_VIDEO;
  const bool stop = s.action == STOP_VIDEO || s.action == STOP_AUDIO;
  const int kind = video ? 6 : 11;
  PostToUi([kind](CHalvorneFrameWnd& w) { w.ShowFlashProcess(kind, true); });
  const BusyUntilThrow busy(*this, kind);
  int slot = s.slot;
  if (CPreviewUI* preview = WorkerPreview()) {
    if (video) {
      if (slot < 0) slot = preview->ChosenSlot();
      // The clip of that picture alone: the sound entry may hold the sound of the other picture's clip.
      if (preview->HoldsVideoSound(slot))
        stop ? preview->PlaystopAudio(TYPE_MEDIA_VIDEO) : preview->PauseAudio(TYPE_MEDIA_VIDEO);
      stop ? preview->PlaystopVideo(slot) : preview->PauseVideo(slot);
    } else {
      stop ? preview->PlaystopAudio(TYPE_MEDIA_AUDIO) : preview->PauseAudio(TYPE_MEDIA_AUDIO);
    }
  }
  PostToUi([kind, video, stop, slot](CHalvorneFrameWnd& w) {
    // The page shows the chosen picture's clip: the end of the other's is not its own.
    if (!video || slot < 0 || w.ShowsClipOf(slot)) w.ShowFileHalted(video, stop);
    w.ShowFlashProcess(kind, false);
    if (video) w.FollowClipsOnAir();
  });
}

void CHalvorneFrameWnd::ShowVideoSound(CPreviewUI* preview) {
  // The sound entry is one for both pictures: it may hold the sound of the other picture's clip.
  const bool on = preview && preview->HoldsVideoSound(preview->ChosenSlot()) &&
                  preview->DeviceStatusAudio(TYPE_MEDIA_VIDEO) != WAVE_STATUS_CLOSED;
  EnableControl("audio_fv_btn", on);
  SetSlider("slide_mix_fv", -1, on ? 100 : 0, on);
}

bool CHalvorneFrameWnd::ShowsClipOf(int slot) const {
  const CPreviewUI* shown = CurrentPreview();
  return shown && shown->ChosenSlot() == slot;
}

void CHalvorneFrameWnd::WatchVideoSound(CPreviewUI* preview) {
  if (preview) preview->SetVideoSoundHandler([this, preview] { ShowJoinedSound(preview); });
}

void CHalvorneFrameWnd::ShowJoinedSound(CPreviewUI* preview) {
  if (preview == CurrentPreview()) ShowVideoSound(preview);
}

void CHalvorneFrameWnd::ShowFileHalted(bool video, bool stopped) {
  const char* x = video ? "v" : "a";
  auto name = [x](const char* format) {
    static thread_local char text[32];
    std::snprintf(text, sizeof text, format, x);
    return text;
  };
  ShowControl(name("play_%s_btn"), true);
  ShowControl(name("pause_%s_btn"), false);
  if (stopped) {
    SetControlText(name("duration_%s"), kZeroDuration);
    SetControlText(name("time_%s"), kZeroTime);
    SetSlider(name("slide_time_%s"), 100, 0, true);
    EnableControl(video ? "audio_fv_btn" : "audio_fa_btn", false);
    SetSlider(video ? "slide_mix_fv" : "slide_mix_fa", -1, 0, false);
  }
}

// The preview's answer is false also when the pictures went on air and only their sound failed: they play
// without it. The file was refused when the slot still holds what it held.
bool CHalvorneFrameWnd::LoadVideo(CPreviewUI* preview, char* file) {
  const UICaptureMain* before = preview->GetCaptureVideo(TYPE_MEDIA_VIDEO);
  bool placed = preview->ActivateMedia(TYPE_MEDIA_VIDEO, 0, file, 0, 0);
  if (!placed) {
    const UICaptureMain* after = preview->GetCaptureVideo(TYPE_MEDIA_VIDEO);
    placed = after != nullptr && after != before;
  }
  // The clip came into the slot without the adjustments of what it replaced.
  if (placed) PostToUi([](CHalvorneFrameWnd& w) { w.RefreshAdjustControls(); });
  return placed;
}

// A file that did not open (the preview traced why; a box tells the operator which and why) changes nothing on
// air: a video on air plays on with its page as it was. Where no file of the kind plays any more (none was there, it had ended, or the sound file that
// played went before the new one was opened), it is stopped as the stop button does, position ticks included,
// so that the page does not show it playing and no loop loads the failing file again.
void CHalvorneFrameWnd::FileNotLoaded(CPreviewUI* preview, bool video, const CStdString& path, bool replay,
                                      int slot) {
  const EEnumTypeMedia kind = video ? TYPE_MEDIA_VIDEO : TYPE_MEDIA_AUDIO;
  // A video: the clip of its picture, whichever is chosen on the page.
  if (video && slot < 0) slot = preview->ChosenSlot();
  const WaveStatus status = video ? preview->DeviceStatusVideo(slot) : preview->DeviceStatusAudio(kind);
  const bool ended = video ? preview->IsVideoFileEnd(slot) : preview->IsAudioFileEnd(kind);
  const bool playsOn = (status == WAVE_STATUS_STARTED || status == WAVE_STATUS_PAUSED) && !ended;
  // A loop's replay opened ahead of its pass's end is tried again at the next tick: its box comes once, when the
  // clip stops.
  if (!replay || !playsOn)
    ShowFileBox(NotPlayedText(ShownName(path, ""), WhyNotPlayed(path.GetData(), !video)), MB_ICONERROR);
  if (playsOn) return;
  // A video's sound goes with its pictures: the entry may hold the sound of the clip of the other picture.
  if (video) {
    preview->PlaystopVideo(slot);
  } else {
    preview->PlaystopAudio(kind);
  }
  PostToUi([video, slot](CHalvorneFrameWnd& w) {
    if (!video || w.ShowsClipOf(slot)) w.ShowFileHalted(video, true);
    if (video) {
      w.CloseTimerDurationVideo();
      w.FollowClipsOnAir();  // the other picture's clip, when one plays
    } else {
      w.CloseTimerDurationAudio();
    }
  });
}

void CHalvorneFrameWnd::ActionOpenPage(const char* path) {
  ::ShellExecuteA(nullptr, "open", VendorPageUrl(path), nullptr, nullptr, SW_SHOWNORMAL);
}

void CHalvorneFrameWnd::ActionRobot(bool connect, int profile) {
  UITraceFunc scope(connect ? "CONNECT_ROBOT" : "DECONNECT_ROBOT");
  PostToUi([](CHalvorneFrameWnd& w) { w.ShowFlashProcess(4, true); });
  const BusyUntilThrow busy(*this, 4);
  if (connect) {
    ConnectRobotUI(profile);
  } else {
    DisconnectRobotUI(profile);
  }
  PostToUi([](CHalvorneFrameWnd& w) { w.ShowFlashProcess(4, false); });
}

void CHalvorneFrameWnd::ConnectRobotUI(int profile) {
  if (profile < 0 || !m_pRobot) return;
  auto status = [this](const char* text) { PostToUi([text](CHalvorneFrameWnd& w) { w.SetControlText("etat_robot", text); }); };
  PostToUi([](CHalvorneFrameWnd& w) { w.EnableControl("connect_robotbtn", false); });
  status("Connection en cours ...");
  if (!m_pRobot->ConnectionRobot(profile)) {
    status("<Echec de connection>");
    return;
  }
  status("Initialisation en cours ...");
  if (m_pRobot->InitRobot()) {
    PostToUi([profile](CHalvorneFrameWnd& w) {
      w.EnableRobotButtons(true, profile);
      w.SetControlText("etat_robot", "Connected");
      w.EnableControl("audio_r_btn", true);
      w.SetSlider("slide_mix_r", -1, 100, true);
    });
  } else {
    m_pRobot->CloseRobot();
    m_pRobot->DeconnectionRobot();
    status("<Echec d'initialisation>");
    PostToUi([](CHalvorneFrameWnd& w) { w.EnableControl("connect_robotbtn", true); });
  }
}

void CHalvorneFrameWnd::DisconnectRobotUI(int profile) {
  if (!m_pRobot) return;
  auto status = [this](const char* text) { PostToUi([text](CHalvorneFrameWnd& w) { w.SetControlText("etat_robot", text); }); };
  PostToUi([](CHalvorneFrameWnd& w) { w.EnableControl("deconnect_robotbtn", false); });
  status("Déconnection en cours ...");
  if (!m_pRobot->CloseRobot()) status("<Echec de déconnection>");
  if (!m_pRobot->DeconnectionRobot()) status("<Echec de déconnection>");
  PostToUi([profile](CHalvorneFrameWnd& w) {
    w.SetControlText("etat_robot", "Not connected ...");
    w.EnableControl("deconnect_robotbtn", true);
    w.EnableRobotButtons(false, profile);
    w.EnableControl("audio_r_btn", false);
    w.SetSlider("slide_mix_r", -1, 0, false);
  });
}

// UI thread. The motion buttons the profile supports, and which of connect and disconnect shows.
void CHalvorneFrameWnd::EnableRobotButtons(bool connected, int profile) {
  if (profile < 0) return;
  if (connected) {
    if (!m_pRobot) return;
    if (const StructConfigRobot* config = m_pRobot->GetConfRobot(profile)) {
      for (const char* name : RobotButtonsOf(config->moveButtons, config->diagonalButtons, config->extraButtons,
                                             config->cameraButtons))
        EnableControl(name, true);
    }
  } else {
    for (const char* name : AllRobotButtons()) EnableControl(name, false);
  }
  CControlUI* show = m_pm.FindControl(connected ? "deconnect_robotbtn" : "connect_robotbtn");
  CControlUI* hide = m_pm.FindControl(connected ? "connect_robotbtn" : "deconnect_robotbtn");
  if (show && hide) {
    show->SetVisible(true);
    hide->SetVisible(false);
    hide->SetEnabled(true);
  }
}

// UI thread: the device source's picture in the four labels.
void CHalvorneFrameWnd::ShowDeviceLabels() {
  CPreviewUI* preview = CurrentPreview();
  UICaptureMain* device = preview ? preview->GetCaptureVideo(TYPE_MEDIA_HARDWARE) : nullptr;
  if (!device) return;
  const BITMAPINFOHEADER* header = device->sgGetSampleGrabberInfoHeader();
  CStdString text;
  text.Format("{p}{c #2F6F95}Résolution :{/c} %dx%d{y 20}{n}{/p}", device->GetWidth(), device->GetHeight());
  SetControlText("dev_dim", text);
  text.Format("{p}{c #2F6F95}Rafraichissement :{/c} %.02f fps{y 20}{n}{/p}", device->GetFrameRate());
  SetControlText("dev_refresh", text);
  text.Format("{p}{c #2F6F95}Image type :{/c} RGB %d{y 20}{n}{/p}", header ? header->biBitCount : 0);
  SetControlText("dev_image", text);
  text.Format("{p}{c #2F6F95}Image size :{/c} %d o{y 20}{n}{/p}", header ? static_cast<int>(header->biSizeImage) : 0);
  SetControlText("dev_taille", text);
}

void CHalvorneFrameWnd::SetSlider(const char* name, int maximum, int value, bool enabled) {
  auto* slider = FindAs<CProgressUI>(name);
  if (!slider) return;
  if (maximum >= 0) slider->SetMaxValue(maximum);
  if (value >= 0) slider->SetValue(value);
  slider->SetEnabled(enabled);
}

}  // namespace SkyvaneLib
