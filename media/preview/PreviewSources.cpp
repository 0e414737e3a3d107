// Source management: what the main window puts into the selected slot, by kind, and the slot's play control.
// New sources are opened and started on the calling thread; installing them and releasing the old ones happens
// on the message-loop thread, which alone composes from the slots.
#include <algorithm>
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
#include "videolib/Decoder.h"

namespace SkyvaneLib {

namespace {

UIFileVideo* AsVideo(UICaptureMain* source) {
  return source && source->TypeMedia() == TYPE_MEDIA_VIDEO ? static_cast<UIFileVideo*>(source) : nullptr;
}

const char kReplay[] = "SkyvaneLib::CPreviewUI::ReplayVideo";
// The longest a replay opened ahead waits for the end of the pass it follows.
constexpr double kReplayWaitMaxMs = 2000;
// How long the last pass's sound plays on once the next pass's has started.
constexpr DWORD kLastSoundTailMs = 250;

}  // namespace

// A started source on its way to a slot.
struct CPreviewUI::PendingSource {
  std::unique_ptr<UICaptureMain> source;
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

void CPreviewUI::DeleteSource(int slot) {
  m_uSlotChanges[slot]++;
  UICaptureMain* old = m_pCaptureArray[slot];
  if (old == nullptr) return;
  {
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    if (m_pAudioVideoOwner == old) DropAudio(AUDIO_VIDEO);
    ForgetVideoAudio(old);
  }
  m_pCaptureArray[slot] = nullptr;
  delete old;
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
  if (!video->IsAudio()) {
    InstallSource(slot, Pending(video.release()), Release::Slot, nullptr);
    return true;
  }
  // The sound entry is this video's from here, on the calling thread, before the pictures reach their slot: a play
  // asked for next applies to its sound, whatever thread asks. The sound reads the file itself and follows the
  // source's clock; its device opens on the sound thread, and it joins the pictures once open.
  CAudioMainUI* audio = NewVideoAudio(video.get(), kAdd);
  {
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    DropAudio(AUDIO_VIDEO);
    m_pAudioVideoOwner = video.get();
  }
  if (audio) JoinVideoAudio(audio, video.get(), true, kAdd);
  InstallSource(slot, Pending(video.release()), Release::Slot, nullptr);
  return audio != nullptr;
}

CPreviewUI::SlotTicket CPreviewUI::TakeSlotTicket() {
  const int slot = SelectedSlot();
  return SlotTicket{slot, AskUi<unsigned>([this, slot] { return m_uSlotChanges[slot]; }, 0)};
}

bool CPreviewUI::ReplayVideo(const SlotTicket& ticket, void* path, std::function<bool()> wanted, bool* opened) {
  if (opened) *opened = true;
  const int slot = ticket.slot;
  if (slot != 0 && slot != 1) return false;
  const auto unchanged = [this, ticket] { return m_uSlotChanges[ticket.slot] == ticket.changes; };
  // A change made before the replay began spares the opening.
  if (!AskUi<bool>(unchanged, false)) {
    UITraceFunc::TraceAt(kReplay, __LINE__, "Relecture abandonnée : la source a changé");
    return false;
  }
  std::unique_ptr<UIFileVideo> video(new (std::nothrow) UIFileVideo);
  if (!video || video->vcCaptureVideo(path) != 0) {
    if (opened) *opened = false;
    return false;
  }
  UIFileVideo* replay = video.get();
  // Its sound device opens beside, while the last pass ends.
  bool sound = false;
  if (video->IsAudio()) {
    if (CAudioMainUI* audio = NewVideoAudio(replay, kReplay)) sound = JoinVideoAudio(audio, replay, false, kReplay);
  }
  // Opened ahead of the end of the pass it follows, the new one starts where that one ends.
  const double left = AskUi<double>(
      [this, slot] {
        UIFileVideo* playing = AsVideo(m_pCaptureArray[slot]);
        return playing ? playing->TimeLeft() : -1.0;
      },
      -1.0);
  if (left > 0) ::Sleep(static_cast<DWORD>(std::min(left, kReplayWaitMaxMs)));
  std::shared_ptr<PendingSource> pending = Pending(video.release());
  const bool installed = AskUi<bool>(
      [this, slot, pending, replay, unchanged, sound, wanted] {
        // Nor after a stop or a pause that came first.
        UIFileVideo* last = AsVideo(m_pCaptureArray[slot]);
        if (!unchanged() || !last || last->DeviceStatusVideo() != WAVE_STATUS_STARTED) return false;
        if (wanted && !wanted()) return false;
        if (sound) {
          // The old pass's sound plays on until the new one's is started; it is no longer the old source's.
          std::lock_guard<std::recursive_mutex> lock(m_audioLock);
          m_pAudioVideoOwner = replay;
          m_bVideoAudioPlays = true;
        }
        // The frame and the layer stay: the next pass is drawn with the slot's adjustments.
        DeleteSource(slot);
        m_pCaptureArray[slot] = pending->source.release();
        replay->PlayVideo();
        return true;
      },
      false);
  if (!installed) {
    {
      std::lock_guard<std::recursive_mutex> lock(m_audioLock);
      ForgetVideoAudio(replay);
    }
    UITraceFunc::TraceAt(kReplay, __LINE__,
                         "Relecture abandonnée : la source a changé, ne joue plus ou ne boucle plus");
    return false;
  }
  if (!sound) return true;
  CAudioMainUI* last = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    // Still the slot's source (another one would have taken its sound away): its sound starts, now when its device
    // is open, else as soon as it is.
    if (m_pAudioVideoOwner != replay) return true;
    last = std::exchange(m_pCaptureAudio[AUDIO_VIDEO], nullptr);
    StartJoinedAudio(replay);
  }
  // The last pass's sound is heard a little after its pictures end (the device's lag, a track that starts late):
  // it plays that out, then stops, on the sound thread.
  if (last) {
    ::Sleep(kLastSoundTailMs);
    RetireAudio(last);
  }
  return true;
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

UICaptureMain* CPreviewUI::GetCaptureVideo(EEnumTypeMedia kind) {
  const int slot = SelectedSlot();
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

void CPreviewUI::PauseVideo() {
  const int slot = SelectedSlot();
  RunOnUi([this, slot] {
    if (UIFileVideo* video = AsVideo(m_pCaptureArray[slot])) video->PauseVideo();
  });
}

void CPreviewUI::PlaystopVideo() {
  const int slot = SelectedSlot();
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

WaveStatus CPreviewUI::DeviceStatusVideo() {
  const int slot = SelectedSlot();
  return AskUi<WaveStatus>(
      [this, slot] {
        UIFileVideo* video = AsVideo(m_pCaptureArray[slot]);
        return video ? video->DeviceStatusVideo() : WAVE_STATUS_CLOSED;
      },
      WAVE_STATUS_CLOSED);
}

double CPreviewUI::GetTimeVideo() {
  const int slot = SelectedSlot();
  return AskUi<double>(
      [this, slot] {
        UIFileVideo* video = AsVideo(m_pCaptureArray[slot]);
        return video && video->IsVideo() ? video->GetTime() : 0.0;
      },
      0.0);
}

double CPreviewUI::VideoTimeLeft() {
  const int slot = SelectedSlot();
  return AskUi<double>(
      [this, slot] {
        UIFileVideo* video = AsVideo(m_pCaptureArray[slot]);
        return video ? video->TimeLeft() : -1.0;
      },
      -1.0);
}

// A slot that holds no video file has no end of one: the end would make a looping video come back.
bool CPreviewUI::IsVideoFileEnd() {
  const int slot = SelectedSlot();
  return AskUi<bool>(
      [this, slot] {
        UIFileVideo* video = AsVideo(m_pCaptureArray[slot]);
        if (video == nullptr) return false;
        return video->IsVideo() ? video->IsVideoFileEnd() : true;
      },
      false);
}

}  // namespace SkyvaneLib
