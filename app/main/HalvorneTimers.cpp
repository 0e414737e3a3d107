// The periodic jobs of the main window's thread: the position displays of the playing audio and video files and
// the image slideshow. Their ticks run inside the message loop; the loads and stops they start are user actions.
#include <cstdlib>
#include <new>

#include "app/main/HalvorneFrameWnd.h"
#include "app/main/PlaybackSteps.h"
#include "appcontrols/lists/FriendsUI.h"
#include "foundation/Time.h"
#include "foundation/TraceFunc.h"
#include "media/preview/PreviewUI.h"
#include "ui/controls/progress/UIProgress.h"

namespace SkyvaneLib {

namespace {

CStdString Markup(const char* format, double seconds) {
  CStdString text;
  text.Format(format, UITime::GetDurationToTxt(seconds));
  return text;
}

// The position ticks of the playing files. They also find each file's end, and a looping file is loaded again
// then: a tick every 100 ms (rather than every half second) keeps a loop's silence short. A looping video is loaded
// again this much ahead of its end, so that its next pass is open and starts where the last one ends.
constexpr int kPositionTickMs = 100;
constexpr double kReplayLeadMs = 600;

constexpr const char* kElapsedFormat = "{p}{c #2F6F95}{b}%s{/b}{/c}{y 20}{n}{/p}";
constexpr const char* kDurationFormat = "{p}{c #2F6F95}{b}/%s{/b}{/c}{y 20}{n}{/p}";
constexpr const char* kStoppedText = "{p}{c #2F6F95}{b}00:00:00{/b}{/c}{y 20}{n}{/p}";

// The image list and the preview's image records as the slideshow walks them.
class ImageSlideshow : public SlideshowList {
 public:
  ImageSlideshow(CFriendsUI& list, std::vector<FriendListItemInfo>& records) : list_(list), records_(records) {}
  int Count() override { return list_.GetCount(); }
  int Selection() override { return list_.GetCurSel(); }
  bool IsFolder(int index) override { return Record(index) && Record(index)->folder; }
  void RevealFolder(int index) override {
    if (const FriendListItemInfo* r = Record(index)) Expand(r->folder_node);
  }
  void Select(int index, bool expandFolder) override {
    if (const FriendListItemInfo* r = Record(index); r && expandFolder) Expand(r->folder_node);
    list_.SelectItem(index);
  }

 private:
  const FriendListItemInfo* Record(int index) const {
    return index >= 0 && index < static_cast<int>(records_.size()) ? &records_[index] : nullptr;
  }
  void Expand(Node* node) {
    if (node && list_.CanExpand(node) && !node->data().child_visible_) list_.SetChildVisible(node, true);
  }

  CFriendsUI& list_;
  std::vector<FriendListItemInfo>& records_;
};

}  // namespace

bool CHalvorneFrameWnd::StartTimer(std::unique_ptr<UITimer>& timer, std::unique_ptr<UITimerCallbackBase>& callback,
                                   void (CHalvorneFrameWnd::*tick)(int), int period, const char* scope,
                                   const char* timerLine, const char* callbackLine) {
  if (callback) return false;
  callback.reset(new (std::nothrow) UITimerCallback<CHalvorneFrameWnd>(this, tick));
  if (!callback) {
    UITraceFunc trace(scope);
    UITraceFunc::__Trace(callbackLine);
    return false;
  }
  timer.reset(new (std::nothrow) UITimer);
  if (!timer || !timer->HasEntry()) {
    // No memory, or the table of timers is full: nothing runs and nothing is kept.
    UITraceFunc trace(scope);
    UITraceFunc::__Trace(timerLine);
    timer.reset();
    callback.reset();
    return false;
  }
  timer->InitCallback(callback.get());
  timer->UISetTimer(period, 0);
  return true;
}

bool CHalvorneFrameWnd::SetTimer() {
  const int period = static_cast<int>(m_dSlideshowDelay * 1000);
  if (!StartTimer(m_pSlideshowTimer, m_pCallbackSlideshow, &CHalvorneFrameWnd::OnTimerLoadImage, period,
                  "CHalvorneFrameWnd::SetTimer", "m_pMyTimer null KO", "pCallback null KO"))
    return false;
  ShowControl("play_i_btn", false);
  ShowControl("pause_i_btn", true);
  return true;
}

void CHalvorneFrameWnd::CloseTimer() {
  UITraceFunc scope("CHalvorneFrameWnd::CloseTimer");
  ShowControl("play_i_btn", true);
  ShowControl("pause_i_btn", false);
  m_pSlideshowTimer.reset();
  m_pCallbackSlideshow.reset();
}

bool CHalvorneFrameWnd::SetTimerDurationAudio() {
  return StartTimer(m_pTimerAudio, m_pCallbackAudio, &CHalvorneFrameWnd::OnTimerDurationAudio, kPositionTickMs,
                    "CHalvorneFrameWnd::SetTimerDurationAudio", "m_pTimerAudio null KO", "m_pCallbackAudio null KO");
}

void CHalvorneFrameWnd::CloseTimerDurationAudio() {
  UITraceFunc scope("CHalvorneFrameWnd::CloseTimerDurationAudio");
  m_pTimerAudio.reset();
  m_pCallbackAudio.reset();
}

bool CHalvorneFrameWnd::SetTimerDurationVideo() {
  return StartTimer(m_pTimerVideo, m_pCallbackVideo, &CHalvorneFrameWnd::OnTimerDurationVideo, kPositionTickMs,
                    "CHalvorneFrameWnd::SetTimerDurationVideo", "m_pTimerVideo null KO", "m_pCallbackVideo null KO");
}

void CHalvorneFrameWnd::CloseTimerDurationVideo() {
  UITraceFunc scope("CHalvorneFrameWnd::CloseTimerDurationVideo");
  m_pTimerVideo.reset();
  m_pCallbackVideo.reset();
}

bool CHalvorneFrameWnd::ReplaceSource(CPreviewUI* preview, int kind, int value, void* data, int width, int height) {
  const bool fromVideo = preview->GetTypeCaptureArray() == TYPE_MEDIA_VIDEO;
  const bool ok = preview->ActivateMedia(kind, value, data, width, height);
  // A source that did not come leaves the video on air, and its page with it.
  if (fromVideo && preview->GetTypeCaptureArray() != TYPE_MEDIA_VIDEO)
    PostToUi([](CHalvorneFrameWnd& w) { w.EndVideoPlayback(); });
  // The new source came without the adjustments of the one it replaced: the panel shows it as it is.
  if (ok) PostToUi([](CHalvorneFrameWnd& w) { w.RefreshAdjustControls(); });
  return ok;
}

void CHalvorneFrameWnd::EndVideoPlayback() {
  CloseTimerDurationVideo();
  // No clip in the chosen picture: no time, no length, no "Son" of its own.
  ShowFileHalted(true, true);
  FollowClipsOnAir();  // the other picture's clip, when one plays, loops or ends by itself
}

void CHalvorneFrameWnd::OnTimerDurationAudio(int) { PositionTick(false); }

void CHalvorneFrameWnd::OnTimerDurationVideo(int) { PositionTick(true); }

void CHalvorneFrameWnd::PositionTick(bool video) {
  CPreviewUI* preview = CurrentPreview();
  if (!preview) return;
  // A tick that still comes once its timer is closed belongs to a file stopped since (by the operator, or by a
  // replay that did not open): such a file reads as ended, and would be loaded again.
  if (!(video ? m_pCallbackVideo : m_pCallbackAudio)) return;
  if (!video) {
    if (!m_bAudioSliderHeld) FileTick(preview, false, -1, true);
    return;
  }
  // The page shows the chosen picture's clip; the other picture's plays on air too, and loops or ends by itself.
  const int chosen = preview->ChosenSlot();
  if (!m_bVideoSliderHeld) FileTick(preview, true, chosen, true);
  if (preview->DeviceStatusVideo(1 - chosen) == WAVE_STATUS_STARTED) FileTick(preview, true, 1 - chosen, false);
}

void CHalvorneFrameWnd::FileTick(CPreviewUI* preview, bool video, int slot, bool shown) {
  const char* elapsed = video ? "time_v" : "time_a";
  const char* total = video ? "duration_v" : "duration_a";
  const char* slider = video ? "slide_time_v" : "slide_time_a";
  const double position = video ? preview->GetTimeVideo(slot) : preview->GetTimeAudio(TYPE_MEDIA_AUDIO);
  if (shown) {
    SetControlText(elapsed, Markup(kElapsedFormat, position));
    if (auto* s = FindAs<CProgressUI>(slider)) s->SetValue(static_cast<int>(position));
  }
  // Only a clip that plays comes to its end: one stopped (by "Stop", at its end, by a play that did not open) reads
  // as ended, and would be stopped or replayed again at each tick.
  if (video && preview->DeviceStatusVideo(slot) != WAVE_STATUS_STARTED) return;

  const bool ended = video ? preview->IsVideoFileEnd(slot) : preview->IsAudioFileEnd(TYPE_MEDIA_AUDIO);
  double left = -1;
  if (video && m_bLoopVideo) left = preview->VideoTimeLeft(slot);
  const bool ending = left >= 0 && left <= kReplayLeadMs;
  bool& replayPending = video ? m_bReplayVideo[slot] : m_bReplayAudio;
  const int kind = video ? 6 : 11;
  FriendListItemInfo record;
  bool file = false;
  int selection = -1;
  if (video) {
    // A video replays the clip on air, whatever row was chosen since (one that did not open, or none played).
    selection = OnAirVideoRecord(preview, slot, record);
    file = selection >= 0;
  } else {
    selection = MediaSelection(kind);
    file = selection >= 0 && CurrentRecordAt(kind, selection, record) && !record.folder;
  }
  const bool loop = video ? m_bLoopVideo : m_bLoopAudio;
  // Before the file "Lecture" asked for is in place, what ends is the one stopped before: no end yet.
  const bool loading = replayPending || m_nPlaysPending[video ? 1 : 0] > 0;
  const PositionTickPlan plan = PlanPositionTick(ended, ending, loading, loop, file);
  if (plan.showDuration && shown) {
    SetControlText(total, Markup(kDurationFormat, record.duration));
    if (auto* s = FindAs<CProgressUI>(slider)) s->SetMaxValue(static_cast<int>(record.duration));
  }
  if (plan.resetElapsed && shown) {
    SetControlText(elapsed, kStoppedText);
    if (auto* s = FindAs<CProgressUI>(slider)) s->SetValue(0);
  }
  if (plan.load) {
    replayPending = true;
    if (video) {
      ReplayVideo(slot, selection, record);
    } else {
      ProcessThread(LOAD_AUDIO, selection, kind);
    }
  }
  if (plan.stop) {
    if (video) {
      VideoControl(STOP_VIDEO, slot);
    } else {
      ProcessThread(STOP_AUDIO, 0, 0);
    }
  }
  if (plan.closeTimer) {
    if (video) {
      // The clip of the other picture still plays: its ticks go on.
      if (preview->DeviceStatusVideo(1 - slot) != WAVE_STATUS_STARTED) CloseTimerDurationVideo();
    } else {
      CloseTimerDurationAudio();
    }
  }
}

void CHalvorneFrameWnd::ShowChosenVideo() {
  CPreviewUI* preview = CurrentPreview();
  const UICaptureMain* clip = preview ? preview->GetCaptureVideo(TYPE_MEDIA_VIDEO) : nullptr;
  const WaveStatus status = clip ? preview->DeviceStatusVideo() : WAVE_STATUS_CLOSED;
  if ((status != WAVE_STATUS_STARTED && status != WAVE_STATUS_PAUSED) || preview->IsVideoFileEnd()) {
    ShowFileHalted(true, true);
    return;
  }
  const bool playing = status == WAVE_STATUS_STARTED;
  ShowControl("play_v_btn", !playing);
  ShowControl("pause_v_btn", playing);
  FriendListItemInfo record;
  const double length = OnAirVideoRecord(preview, preview->ChosenSlot(), record) >= 0 ? record.duration : 0;
  SetControlText("duration_v", Markup(kDurationFormat, length));
  const double position = preview->GetTimeVideo();
  SetControlText("time_v", Markup(kElapsedFormat, position));
  if (auto* s = FindAs<CProgressUI>("slide_time_v")) {
    s->SetMaxValue(static_cast<int>(length));
    s->SetValue(static_cast<int>(position));
  }
  ShowVideoSound(preview);
  // Its ticks may have been closed meanwhile by a file that did not open in the other picture.
  if (playing) SetTimerDurationVideo();
}

int CHalvorneFrameWnd::OnAirVideoRecord(CPreviewUI* preview, int slot, FriendListItemInfo& record) {
  UICaptureMain* video = preview->GetCaptureVideo(TYPE_MEDIA_VIDEO, slot);
  const char* file = video ? video->GetFileName() : nullptr;
  if (!file) return -1;
  std::lock_guard<std::mutex> lock(m_recordsLock);
  const std::vector<FriendListItemInfo>& records = *preview->_GetFriendListVideoPointeur(slot);
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records[i].folder && records[i].path == file) {
      record = records[i];
      return static_cast<int>(i);
    }
  }
  return -1;
}

void CHalvorneFrameWnd::OnTimerLoadImage(int) {
  CPreviewUI* preview = CurrentPreview();
  auto* list = FindAs<CFriendsUI>("list_file_i");
  if (!preview || !list || list->GetCount() == 0) return;
  // The records are copied: selecting an item loads its image through a worker that reads them too.
  std::vector<FriendListItemInfo> records;
  {
    std::lock_guard<std::mutex> lock(m_recordsLock);
    records = *preview->_GetFriendListImagePointeur();
  }
  ImageSlideshow slideshow(*list, records);
  // The selection it makes loads the image, as the operator's would.
  m_bSlideshowPicking = true;
  const bool over = SlideshowStep(slideshow, m_bShuffleImage, m_bLoopImage, std::rand());
  m_bSlideshowPicking = false;
  if (over) CloseTimer();
}

}  // namespace SkyvaneLib
