// Source management: what the main window puts into the selected slot, by kind, and the slot's play control.
// New sources are opened and started on the calling thread; installing them and releasing the old ones happens
// on the message-loop thread, which alone composes from the slots.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "foundation/TraceFunc.h"
#include "media/audio/AudioMain.h"
#include "media/audio/AudioVideo.h"
#include "media/preview/PreviewUI.h"
#include "media/robot/UICaptureRobot.h"
#include "media/robot/UIRobot.h"
#include "media/sources/UIBankImage.h"
#include "media/sources/UICaptureDevice.h"
#include "media/sources/UICaptureScreen.h"
#include "media/sources/UIFileImage.h"
#include "media/sources/UIFileVideo.h"
#include "plat/capture.h"
#include "plat/kernel.h"
#include "plat/thread_stop.h"
#include "plat/user.h"
#include "videolib/Decoder.h"

namespace SkyvaneLib {

namespace {

UIFileVideo* AsVideo(UICaptureMain* source) {
  return source && source->TypeMedia() == TYPE_MEDIA_VIDEO ? static_cast<UIFileVideo*>(source) : nullptr;
}

const char kReplay[] = "SkyvaneLib::CPreviewUI::ReplayVideo";
// How long after its pass's end a replay opened ahead goes in by itself when no grab took it, how often it looks at
// that pass's position meanwhile, and the longest it waits (a stalled message loop).
constexpr double kReplayGrabMarginMs = 100;
constexpr double kReplayPollMs = 50;
constexpr int64_t kReplayWaitMaxMs = 5000;
// How long the last pass's sound plays on once the next pass's has started.
constexpr DWORD kLastSoundTailMs = 250;

// A replay given up because the studio ends (its thread was told to stop) says so; false for any other reason.
bool TraceReplayStopped(int line) {
  if (!plat::ThreadStopRequested()) return false;
  UITraceFunc::TraceAt(kReplay, line, "Relecture abandonnée : le studio s'arrête");
  return true;
}

}  // namespace

// A started source on its way to a slot.
struct CPreviewUI::PendingSource {
  std::unique_ptr<UICaptureMain> source;
};

// A loop's replay opened ahead, waiting in its slot for the end of the pass it follows. `decided`, `installed` and
// `lastSound` are guarded by m_replayLock; the rest belongs to the message-loop thread once handed over.
struct CPreviewUI::PendingReplay {
  std::unique_ptr<UIFileVideo> source;
  SlotTicket ticket;
  std::function<bool()> wanted;
  bool sound = false;  // its sound opens on the sound thread, to join it
  bool decided = false;
  bool installed = false;
  // The last pass's sound, taken out of its entry as this one went on air, for the replay's thread to stop once
  // it has played its end out.
  CAudioMainUI* lastSound = nullptr;
};

bool CPreviewUI::ActivateMedia(int kind, int value, void* data, int, int) {
  const int slot = SelectedSlot();
  // A still image is read here, on the caller's thread; one that does not decode leaves the slot as it was.
  std::shared_ptr<TImageInfo> still;
  if (kind == TYPE_MEDIA_IMAGE && (still = DecodeStill(static_cast<const char*>(data))) == nullptr) return false;
  RunOnUi([this, slot, kind] {
    m_bImageSlot[slot] = kind == TYPE_MEDIA_IMAGE;
    if (kind >= TYPE_MEDIA_HARDWARE && kind <= TYPE_MEDIA_BANK) ClearBeforeChange(slot, kind);
  });
  switch (kind) {
    case TYPE_MEDIA_HARDWARE: return AddMediaHardware(slot, value);
    case TYPE_MEDIA_SCREEN: return AddMediaScreen(slot, value);
    case TYPE_MEDIA_ROBOT: return AddMediaRobot(slot, data);
    case TYPE_MEDIA_IMAGE: return InstallStill(slot, static_cast<const char*>(data), still);
    case TYPE_MEDIA_VIDEO: return AddMediaVideo(slot, data);
    case TYPE_MEDIA_BANK: return AddMediaBank(slot);
    case TYPE_MEDIA_HARDWARE_AUDIO: return AddMediaHardwareAudio(value);
    case TYPE_MEDIA_AUDIO: return AddMediaAudio(data);
    case TYPE_MEDIA_LOGO: return AddMediaLogo();
    default: return false;
  }
}

// What goes with the old source of a slot before a new kind arrives: a still image's cached picture, and the
// sound of a video file or of the robot when the new source is of another kind.
void CPreviewUI::ClearBeforeChange(int slot, int kind) {
  UICaptureMain* old = m_pCaptureArray[slot];
  if (old == nullptr) return;
  switch (old->TypeMedia()) {
    case TYPE_MEDIA_IMAGE:
      if (m_pManager && old->GetFileName()) {
        m_pManager->RemoveImage(old->GetFileName());
        m_pManager->RemoveImage(PreviewImageName(old->GetFileName()).GetData());
      }
      break;
    case TYPE_MEDIA_VIDEO:
      if (kind != TYPE_MEDIA_VIDEO) {
        // Only its own sound: a video added meanwhile may already have put its sound in the entry.
        std::lock_guard<std::recursive_mutex> lock(m_audioLock);
        if (m_pAudioVideoOwner == old) DropAudio(AUDIO_VIDEO);
      }
      break;
    case TYPE_MEDIA_ROBOT:
      if (kind != TYPE_MEDIA_ROBOT) {
        std::lock_guard<std::recursive_mutex> lock(m_audioLock);
        DropAudio(AUDIO_ROBOT);
      }
      break;
    default: break;
  }
}

void CPreviewUI::DeleteSource(int slot) { delete TakeSource(slot); }

UICaptureMain* CPreviewUI::TakeSource(int slot) {
  m_uSlotChanges[slot]++;
  WakeReplays();
  UICaptureMain* old = m_pCaptureArray[slot];
  if (old == nullptr) return nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    if (m_pAudioVideoOwner == old) DropAudio(AUDIO_VIDEO);
    ForgetVideoAudio(old);
  }
  m_pCaptureArray[slot] = nullptr;
  return old;
}

void CPreviewUI::ReleaseSlot(int slot) {
  DeleteSource(slot);
  FreeFrame(slot);
  if (m_Layers.Find(m_pLayerCapture[slot]) >= 0) RemoveLayer(m_pLayerCapture[slot]);
}

void CPreviewUI::InstallSource(int slot, std::shared_ptr<PendingSource> pending, Release release,
                               std::function<void()> after) {
  RunOnUi([this, slot, pending, release, after] {
    switch (release) {
      case Release::Slot: ReleaseSlot(slot); break;
      case Release::SourceOnly: DeleteSource(slot); break;
      case Release::SourceAndLayer:
        DeleteSource(slot);
        RemoveLayer(m_pLayerCapture[slot]);
        break;
    }
    m_pCaptureArray[slot] = pending->source.release();
    if (after) after();
  });
}

std::shared_ptr<CPreviewUI::PendingSource> CPreviewUI::Pending(UICaptureMain* source) {
  auto pending = std::make_shared<PendingSource>();
  pending->source.reset(source);
  return pending;
}

bool CPreviewUI::BindFilter(int device, void** filter) {
  *filter = nullptr;
  if (device < 0) return false;
  // No device at that index leaves no filter, and the start that follows fails.
  *filter = plat::BindVideoCaptureDevice(device);
  return true;
}

bool CPreviewUI::AddMediaHardware(int slot, int device) {
  char name[8];
  snprintf(name, sizeof name, "SRC%02d", slot);
  std::unique_ptr<UICaptureDevice> source(new (std::nothrow) UICaptureDevice);
  if (!source) return false;
  void* filter = nullptr;
  if (!BindFilter(device, &filter)) return false;
  if (source->vcCaptureVideo(CPaintManagerUI::GetHWNDParent(), nullptr, filter, name) != 0) return false;
  InstallSource(slot, Pending(source.release()), Release::Slot, [this, slot, device] { m_iDeviceVideo[slot] = device; });
  return true;
}

bool CPreviewUI::AddMediaScreen(int slot, int mode) {
  std::unique_ptr<UICaptureScreen> source(new (std::nothrow) UICaptureScreen(static_cast<EEnumTypeScreen>(mode)));
  if (!source || source->vcCaptureVideo(CPaintManagerUI::GetHWNDParent()) != 0) return false;
  InstallSource(slot, Pending(source.release()), Release::Slot, nullptr);
  return true;
}

bool CPreviewUI::AddMediaRobot(int slot, void* data) {
  UIRobot* robot = static_cast<UIRobot*>(data);
  if (robot == nullptr || robot->GetCurrentPlugin() < 0) return false;
  const StructConfigRobot* conf = robot->GetConfRobot(robot->GetCurrentPlugin());
  if (conf == nullptr) return false;
  bool ok = true;
  if (conf->captureVideo) {
    std::unique_ptr<UICaptureRobot> source(new (std::nothrow) UICaptureRobot);
    if (source && source->vcCaptureVideo(static_cast<void*>(robot)) == 0) {
      InstallSource(slot, Pending(source.release()), Release::Slot, nullptr);
    } else {
      ok = false;  // a robot without its picture is no robot source: the caller hears of it
    }
  }
  if (conf->captureAudio) ok = AddMediaRobotAudio(robot) && ok;
  return ok;
}

bool CPreviewUI::AddMediaImage(int slot, void* path, int, int) {
  // The picture's own size, read as it is decoded, places it (a header may claim another).
  return InstallStill(slot, static_cast<const char*>(path), DecodeStill(static_cast<const char*>(path)));
}

bool CPreviewUI::AddMediaVideo(int slot, void* path) {
  static const char kAdd[] = "SkyvaneLib::CPreviewUI::AddMediaVideo";
  std::unique_ptr<UIFileVideo> video(new (std::nothrow) UIFileVideo);
  if (!video || video->vcCaptureVideo(path) != 0) return false;
  // Its first picture replaces what the slot showed at the next composition that goes on air, whatever the clip's
  // rate: nothing goes on air without a picture between the two.
  const auto firstPicture = [this, slot] { m_bFirstPictureDue[slot] = true; };
  if (!video->IsAudio()) {
    InstallSource(slot, Pending(video.release()), Release::Slot, firstPicture);
    return true;
  }
  // The sound entry is this video's from here, on the calling thread, before the pictures reach their slot: a play
  // asked for next applies to its sound, whatever thread asks. The sound reads the file itself and follows the
  // source's clock; its device opens on the sound thread, and it joins the pictures once open.
  CAudioMainUI* audio = NewVideoAudio(video.get(), kAdd);
  // The operator's clip starts with its sound: its pictures wait on the first one for the device to play, within a
  // bound (a sound that fails or is stopped first lets them go).
  if (audio) video->GetClock()->AwaitSound();
  {
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    DropAudio(AUDIO_VIDEO);
    m_pAudioVideoOwner = video.get();
  }
  if (audio) JoinVideoAudio(audio, video.get(), true, kAdd);
  InstallSource(slot, Pending(video.release()), Release::Slot, firstPicture);
  return audio != nullptr;
}

CPreviewUI::SlotTicket CPreviewUI::TakeSlotTicket() { return TakeSlotTicket(SelectedSlot()); }

CPreviewUI::SlotTicket CPreviewUI::TakeSlotTicket(int slot) {
  return SlotTicket{slot, AskUi<unsigned>([this, slot] { return m_uSlotChanges[slot]; }, 0)};
}

bool CPreviewUI::ReplayVideo(const SlotTicket& ticket, void* path, std::function<bool()> wanted, bool* opened) {
  if (opened) *opened = true;
  const int slot = ticket.slot;
  if (slot != 0 && slot != 1) return false;
  // Read before the ticket is checked: a cancel after the check wakes the wait below.
  unsigned cancels = 0;
  {
    std::lock_guard<std::mutex> lock(m_replayLock);
    cancels = m_uReplayCancels;
  }
  const auto unchanged = [this, ticket] { return m_uSlotChanges[ticket.slot] == ticket.changes; };
  // A change made before the replay began spares the opening.
  if (!AskUi<bool>(unchanged, false)) {
    if (!TraceReplayStopped(__LINE__))
      UITraceFunc::TraceAt(kReplay, __LINE__, "Relecture abandonnée : la source a changé");
    return false;
  }
  std::unique_ptr<UIFileVideo> video(new (std::nothrow) UIFileVideo);
  if (!video || video->vcCaptureVideo(path) != 0) {
    if (opened) *opened = false;
    return false;
  }
  UIFileVideo* replay = video.get();
  // Its sound device opens beside on the sound thread, while the last pass ends; the sound joins once open.
  bool sound = false;
  if (video->IsAudio()) {
    if (CAudioMainUI* audio = NewVideoAudio(replay, kReplay)) sound = JoinVideoAudio(audio, replay, false, kReplay);
  }
  // Handed to its slot ahead of the end of the pass it follows: the grab that finds that pass ended puts it on air
  // and takes its first picture, so the last picture stands no longer than its own period.
  auto next = std::make_shared<PendingReplay>();
  next->source = std::move(video);
  next->ticket = ticket;
  next->wanted = std::move(wanted);
  next->sound = sound;
  const double left = AskUi<double>(
      [this, slot, next] {
        UIFileVideo* playing = AsVideo(m_pCaptureArray[slot]);
        if (!playing) return -1.0;
        m_pPendingReplay[slot] = next;
        return playing->TimeLeft();
      },
      -1.0);
  if (left >= 0) {
    UITraceFunc::TraceAt(kReplay, __LINE__, "Relecture prête : %.0f ms avant la fin du passage", left);
    // A preview that composes nothing grabs nothing: the replay is then put on air from here, a little after the
    // pass's end (its own position, looked at again while it waits).
    const auto waitStart = std::chrono::steady_clock::now();
    // The studio's end stops the wait: its message loop no longer answers, nor grabs.
    const std::stop_token stop = plat::ThreadStopToken();
    double wait = left + kReplayGrabMarginMs;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(m_replayLock);
        const auto woken = [this, &cancels, next] { return next->decided || m_uReplayCancels != cancels; };
        m_replayWake.wait_for(lock, stop, std::chrono::milliseconds(static_cast<int64_t>(wait)), woken);
        if (next->decided || stop.stop_requested()) break;
        cancels = m_uReplayCancels;
      }
      if (std::chrono::steady_clock::now() - waitStart > std::chrono::milliseconds(kReplayWaitMaxMs)) break;
      // Woken by a change, or the pass's end by the clock: decided now when its ticket no longer holds or it ended
      // (paused, or gone), else the wait goes on.
      const std::pair<bool, double> state = AskUi<std::pair<bool, double>>(
          [this, slot, next] {
            UIFileVideo* playing = AsVideo(m_pCaptureArray[slot]);
            const bool yields = m_uSlotChanges[slot] != next->ticket.changes || (next->wanted && !next->wanted());
            return std::make_pair(yields, playing ? playing->TimeLeft() : -1.0);
          },
          std::make_pair(true, -1.0));
      if (state.first || state.second <= 0) break;
      wait = std::min(state.second + kReplayGrabMarginMs, kReplayPollMs);
    }
  }
  AskUi<bool>([this, slot, next] { return TakeReplay(slot, next); }, false);
  bool installed = false;
  CAudioMainUI* last = nullptr;
  {
    // As decided, by this question or by a grab. Undecided (the message loop did not answer), it is decided here:
    // nothing goes in later.
    std::lock_guard<std::mutex> lock(m_replayLock);
    next->decided = true;
    installed = next->installed;
    last = std::exchange(next->lastSound, nullptr);
  }
  if (!installed) {
    {
      std::lock_guard<std::recursive_mutex> lock(m_audioLock);
      ForgetVideoAudio(replay);
    }
    if (!TraceReplayStopped(__LINE__))
      UITraceFunc::TraceAt(kReplay, __LINE__,
                           "Relecture abandonnée : la source a changé, ne joue plus ou ne boucle plus");
    return false;
  }
  // The last pass's sound is heard a little after its pictures end (the device's lag, a track that starts late):
  // it plays that out, then stops, on the sound thread (at once when the studio ends).
  if (last) {
    plat::SleepUnlessStopped(kLastSoundTailMs);
    RetireAudio(last);
  }
  return true;
}

// The answer is decided once, here, on the message-loop thread: by the grab or by the replay's own thread.
bool CPreviewUI::TakeReplay(int slot, const std::shared_ptr<PendingReplay>& next) {
  if (m_pPendingReplay[slot] == next) m_pPendingReplay[slot].reset();
  {
    std::lock_guard<std::mutex> lock(m_replayLock);
    if (next->decided) return next->installed;
  }
  bool installed = false;
  CAudioMainUI* lastSound = nullptr;
  UIFileVideo* last = AsVideo(m_pCaptureArray[slot]);
  UIFileVideo* replay = next->source.get();
  // Nor after a stop, a pause or another source that came first, nor with the loop turned off.
  if (replay && m_uSlotChanges[slot] == next->ticket.changes && last &&
      last->DeviceStatusVideo() == WAVE_STATUS_STARTED && (!next->wanted || next->wanted())) {
    if (next->sound) {
      // The entry is the new pass's from here: its sound goes in and starts on the sound thread, now when its
      // device is open, else as soon as it is. The old pass's sound plays its end out (the replay's thread then
      // hands it to the sound thread); it is no longer the old source's.
      std::lock_guard<std::recursive_mutex> lock(m_audioLock);
      m_pAudioVideoOwner = replay;
      m_bVideoAudioPlays = true;
      lastSound = std::exchange(m_pCaptureAudio[AUDIO_VIDEO], nullptr);
      StartJoinedAudio(replay);
    }
    // Where the last pass ended, however late the grab that found it: the next one runs from there on the clock.
    const double past = last->PastTheEnd();
    // The frame and the layer stay: the next pass is drawn with the slot's adjustments. The last pass goes after
    // the picture being composed (its decoding thread is waited for).
    UICaptureMain* ended = TakeSource(slot);
    if (!plat::PostToUIThread([ended] { delete ended; })) delete ended;
    m_pCaptureArray[slot] = next->source.release();
    replay->PlayVideoFrom(past > 0 && past < kReplayGrabMarginMs ? static_cast<int>(past) : 0);
    installed = true;
  }
  bool abandoned = false;
  {
    std::lock_guard<std::mutex> lock(m_replayLock);
    // The replay's thread may have given up on the answer meanwhile: the last pass's sound then stops here.
    abandoned = next->decided;
    next->decided = true;
    next->installed = installed;
    if (!abandoned) next->lastSound = lastSound;
  }
  m_replayWake.notify_all();
  if (abandoned) RetireAudio(lastSound);
  return installed;
}

void CPreviewUI::OfferReplay(int slot) {
  const std::shared_ptr<PendingReplay> next = m_pPendingReplay[slot];
  if (!next) return;
  UIFileVideo* playing = AsVideo(m_pCaptureArray[slot]);
  // The pass ended (its position reached its streams' end), or the slot no longer plays it: decided now.
  if (!playing || playing->TimeLeft() == 0 || playing->DeviceStatusVideo() != WAVE_STATUS_STARTED)
    TakeReplay(slot, next);
}

void CPreviewUI::CancelReplays() {
  // A ticket taken before no longer matches, and a replay waiting for its pass's end stops waiting.
  m_uSlotChanges[0]++;
  m_uSlotChanges[1]++;
  {
    // Nor is the sound opened for a replay waiting in its slot wanted: it goes now, or once its device answers.
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    for (const std::shared_ptr<PendingReplay>& next : m_pPendingReplay) {
      if (next) ForgetVideoAudio(next->source.get());
    }
  }
  WakeReplays();
}

void CPreviewUI::WakeReplays() {
  {
    std::lock_guard<std::mutex> lock(m_replayLock);
    m_uReplayCancels++;
  }
  m_replayWake.notify_all();
}

bool CPreviewUI::AddMediaBank(int slot) {
  UIBankImage* source = new (std::nothrow) UIBankImage;
  if (source == nullptr) return false;
  // The frame buffer stays; the bank paints no picture of its own.
  InstallSource(slot, Pending(source), Release::SourceAndLayer, [this] { m_bRedraw = true; });
  return true;
}

void CPreviewUI::InstallCapture(int slot, UICaptureMain* source) {
  if (slot != 0 && slot != 1) {
    delete source;
    return;
  }
  InstallSource(slot, Pending(source), Release::Slot, nullptr);
}

bool CPreviewUI::SupMediaHardware() {
  const int slot = SelectedSlot();
  RunOnUi([this, slot] {
    UICaptureMain* source = m_pCaptureArray[slot];
    if (source == nullptr || source->TypeMedia() != TYPE_MEDIA_HARDWARE) return;
    ReleaseSlot(slot);
    m_iDeviceVideo[slot] = -1;
  });
  return true;
}

void CPreviewUI::SetVisibleSmallRect(bool visible) {
  RunOnUi([this, visible] { DoSetVisibleSmallRect(visible); });
}

void CPreviewUI::DoSetVisibleSmallRect(bool visible) {
  m_bVisibleSmallRect = visible;
  if (visible) {
    m_bSelectSmallBase = true;
    m_bRedraw = true;
    return;
  }
  if (UICaptureMain* source = m_pCaptureArray[1]) {
    if (source->TypeMedia() == TYPE_MEDIA_IMAGE && m_pManager && source->GetFileName()) {
      m_pManager->RemoveImage(source->GetFileName());
      m_pManager->RemoveImage(PreviewImageName(source->GetFileName()).GetData());
    }
    DeleteSource(1);
    FreeFrame(1);
    if (m_Layers.Find(m_pLayerCapture[1]) >= 0) RemoveLayer(m_pLayerCapture[1]);
  }
  m_bSelectSmallBase = false;
  m_bSelectDragging = false;
  m_bRedraw = true;
}

void CPreviewUI::SetBackgroundColorBank(DWORD colour) {
  const int slot = SelectedSlot();
  RunOnUi([this, slot, colour] {
    UICaptureMain* source = m_pCaptureArray[slot];
    if (source == nullptr || source->TypeMedia() != TYPE_MEDIA_BANK) return;
    m_dwBackgroundColorBank[slot] = colour;
    if (m_hBrushBank[slot]) DeleteObject(m_hBrushBank[slot]);
    m_hBrushBank[slot] = CreateSolidBrush(colour);
    // The bank gives no frames that would show it: the preview shows the new colour at the next tick.
    m_bRedraw = true;
  });
}

int CPreviewUI::GetTypeCaptureArray() {
  const int slot = SelectedSlot();
  return AskUi<int>([this, slot] { return m_pCaptureArray[slot] ? static_cast<int>(m_pCaptureArray[slot]->TypeMedia()) : -1; }, -1);
}

UICaptureMain* CPreviewUI::GetCaptureVideo(EEnumTypeMedia kind) { return GetCaptureVideo(kind, SelectedSlot()); }

bool CPreviewUI::HoldsVideoSound(int slot) {
  if (slot != 0 && slot != 1) return false;
  return AskUi<bool>(
      [this, slot] {
        std::lock_guard<std::recursive_mutex> lock(m_audioLock);
        return m_pAudioVideoOwner != nullptr && m_pAudioVideoOwner == m_pCaptureArray[slot];
      },
      false);
}

UICaptureMain* CPreviewUI::GetCaptureVideo(EEnumTypeMedia kind, int slot) {
  if (slot != 0 && slot != 1) return nullptr;
  return AskUi<UICaptureMain*>(
      [this, slot, kind]() -> UICaptureMain* {
        UICaptureMain* source = m_pCaptureArray[slot];
        return source && source->TypeMedia() == kind ? source : nullptr;
      },
      nullptr);
}

int CPreviewUI::GetDeviceVideo() {
  const int slot = SelectedSlot();
  return AskUi<int>([this, slot] { return m_iDeviceVideo[slot]; }, -1);
}

void CPreviewUI::PlayVideo() {
  const int slot = SelectedSlot();
  // Answered once done: the pictures' position runs when the caller goes on to start their sound.
  AskUi<bool>(
      [this, slot] {
        if (UIFileVideo* video = AsVideo(m_pCaptureArray[slot])) video->PlayVideo();
        return true;
      },
      false);
}

void CPreviewUI::PauseVideo() { return PauseVideo(SelectedSlot()); }

void CPreviewUI::PauseVideo(int slot) {
  if (slot != 0 && slot != 1) return;
  RunOnUi([this, slot] {
    if (UIFileVideo* video = AsVideo(m_pCaptureArray[slot])) video->PauseVideo();
  });
}

void CPreviewUI::PlaystopVideo() { return PlaystopVideo(SelectedSlot()); }

void CPreviewUI::PlaystopVideo(int slot) {
  if (slot != 0 && slot != 1) return;
  RunOnUi([this, slot] {
    UIFileVideo* video = AsVideo(m_pCaptureArray[slot]);
    if (video == nullptr) return;
    {
      // Closing the file frees the decoder its sound reads from: the sound goes first.
      std::lock_guard<std::recursive_mutex> lock(m_audioLock);
      if (m_pAudioVideoOwner == video) DropAudio(AUDIO_VIDEO);
    }
    video->Playstop();
  });
}

WaveStatus CPreviewUI::DeviceStatusVideo() { return DeviceStatusVideo(SelectedSlot()); }

WaveStatus CPreviewUI::DeviceStatusVideo(int slot) {
  if (slot != 0 && slot != 1) return WAVE_STATUS_CLOSED;
  return AskUi<WaveStatus>(
      [this, slot] {
        UIFileVideo* video = AsVideo(m_pCaptureArray[slot]);
        return video ? video->DeviceStatusVideo() : WAVE_STATUS_CLOSED;
      },
      WAVE_STATUS_CLOSED);
}

double CPreviewUI::GetTimeVideo() { return GetTimeVideo(SelectedSlot()); }

double CPreviewUI::GetTimeVideo(int slot) {
  if (slot != 0 && slot != 1) return 0.0;
  return AskUi<double>(
      [this, slot] {
        UIFileVideo* video = AsVideo(m_pCaptureArray[slot]);
        return video && video->IsVideo() ? video->GetTime() : 0.0;
      },
      0.0);
}

double CPreviewUI::VideoTimeLeft() { return VideoTimeLeft(SelectedSlot()); }

double CPreviewUI::VideoTimeLeft(int slot) {
  if (slot != 0 && slot != 1) return -1.0;
  return AskUi<double>(
      [this, slot] {
        UIFileVideo* video = AsVideo(m_pCaptureArray[slot]);
        return video ? video->TimeLeft() : -1.0;
      },
      -1.0);
}

// A slot that holds no video file has no end of one: the end would make a looping video come back.
bool CPreviewUI::IsVideoFileEnd() { return IsVideoFileEnd(SelectedSlot()); }

bool CPreviewUI::IsVideoFileEnd(int slot) {
  if (slot != 0 && slot != 1) return false;
  return AskUi<bool>(
      [this, slot] {
        UIFileVideo* video = AsVideo(m_pCaptureArray[slot]);
        if (video == nullptr) return false;
        return video->IsVideo() ? video->IsVideoFileEnd() : true;
      },
      false);
}

}  // namespace SkyvaneLib
