// The preview's four sound entries (video-file sound, robot sound, audio file, capture-device sound), their
// software volume and mute, the speakers line set-up of the system mixer, and the playback operations by kind.
// The table is guarded by m_audioLock, held only briefly: what may wait on a sound device runs under the link's
// `ops` lock on the calling worker, or on the sound thread (a video's sound device opening, sources stopped).
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/TraceFunc.h"
#include "media/audio/AudioDevice.h"
#include "media/audio/AudioVideo.h"
#include "media/audio/FileAudio.h"
#include "media/preview/PreviewUI.h"
#include "media/preview/SoundLink.h"
#include "media/robot/AudioRobot.h"
#include "media/robot/UIRobot.h"
#include "plat/kernel.h"
#include "plat/user.h"

namespace SkyvaneLib {

namespace {

constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);
// A video's sound device that did not open is tried again at a replay after this long.
constexpr DWORD kVideoAudioRetryMs = 30000;

void TraceFailure(const char* function, int line, const char* text, const char* name) {
  UITraceFunc::__Trace2("%s.%d: %s %s", function, line, text, name);
}

const EEnumTypeMedia kEntryKind[CPreviewUI::MAX_AUDIO] = {TYPE_MEDIA_VIDEO, TYPE_MEDIA_ROBOT, TYPE_MEDIA_AUDIO,
                                                          TYPE_MEDIA_HARDWARE_AUDIO};

}  // namespace

// Stops a source out of its entry and deletes it, unless its device was left behind (its thread may still use it:
// the device does not answer).
void CPreviewUI::Retire(SoundLink& link, CAudioMainUI* audio) {
  audio->Playstop();
  if (!audio->DeviceLeftBehind()) {
    delete audio;
  } else {
    link.NoteDevice(true);
  }
}

int CPreviewUI::AudioIndex(EEnumTypeMedia kind) const {
  for (int i = 0; i < MAX_AUDIO; i++) {
    if (kEntryKind[i] == kind) return i;
  }
  return -1;
}

template <class F>
void CPreviewUI::ForKind(EEnumTypeMedia kind, F f) {
  for (int i = 0; i < MAX_AUDIO; i++) {
    if (m_pCaptureAudio[i] && m_pCaptureAudio[i]->TypeMedia() == kind) f(i);
  }
}

void CPreviewUI::RetireAudio(CAudioMainUI* audio) {
  if (audio == nullptr) return;
  std::shared_ptr<SoundLink> link = m_pSoundLink;
  const auto retire = [link, audio] {
    std::lock_guard<std::recursive_mutex> ops(link->ops);
    Retire(*link, audio);
  };
  if (m_SoundJobs.Post(retire)) return;
  // Without the sound thread (it could not start, or the preview ended): a stop that waits is better than a sound
  // that never stops. Here when the link is free; the caller may hold the table's lock, which is taken after the
  // link's, so it never waits for it: else on a thread of its own.
  std::unique_lock<std::recursive_mutex> ops(link->ops, std::try_to_lock);
  if (ops.owns_lock()) {
    Retire(*link, audio);
    return;
  }
  try {
    std::thread(retire).detach();
  } catch (const std::system_error&) {
    TraceFailure("SkyvaneLib::CPreviewUI::RetireAudio", __LINE__, "Stop Error: no thread", "CAudioMainUI");
  }
}

void CPreviewUI::DropAudio(int index) {
  CAudioMainUI* audio = m_pCaptureAudio[index];
  if (index == AUDIO_VIDEO) {
    ForgetVideoAudio(m_pAudioVideoOwner);
    m_pAudioVideoOwner = nullptr;
    m_bVideoAudioPlays = false;
  }
  m_pCaptureAudio[index] = nullptr;
  RetireAudio(audio);
}

void CPreviewUI::CloseAudioMixer(int index) {
  std::shared_ptr<SoundLink> link = m_pSoundLink;
  m_SoundJobs.Post([link, index] {
    std::lock_guard<std::recursive_mutex> ops(link->ops);
    if (link->mixer.IsOpen(index)) link->mixer.Close(index);
  });
}

void CPreviewUI::ApplyVolume(int index) {
  if (CAudioMainUI* audio = m_pCaptureAudio[index]) audio->SetVolume(m_bMute[index] ? 0.0f : m_fVolume[index]);
}

bool CPreviewUI::InstallAudio(int index, CAudioMainUI* source, bool play, const char* name) {
  std::lock_guard<std::recursive_mutex> ops(m_pSoundLink->ops);
  {
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    DropAudio(index);
    m_pCaptureAudio[index] = source;
    // A sound file loops as "Boucle" stands when it goes in (SetSoundLoop applies to it from here).
    if (index == AUDIO_FILE) static_cast<UIFileAudio*>(source)->SetLoop(m_bSoundLoop);
    ApplyVolume(index);
    m_fVolume[index] = 100.0f;  // the mixer set-up's
  }
  bool ok = true;
  if (play && source->Play() != 0) {
    TraceFailure("SkyvaneLib::CPreviewUI::InstallAudio", __LINE__, "Open Error", name);
    ok = false;
  }
  // A machine may have fewer mixers than entries: the sound plays at its software volume all the same, so the
  // add answers what runs and the mixer's failure is only traced.
  if (m_pSoundLink->SetUpSpeakers(index, static_cast<unsigned int>(index)) != 0)
    TraceFailure("SkyvaneLib::CPreviewUI::InstallAudio", __LINE__, "Open Mixer", name);
  return ok;
}

// A new source initialised through `init` and opened; null (the source deleted, the failure traced under the
// calling operation's name) when a step fails.
CAudioMainUI* CPreviewUI::OpenAudio(CAudioMainUI* audio, const std::function<long(CAudioMainUI*)>& init,
                                    const char* function, const char* name) {
  if (audio == nullptr) return nullptr;
  if (init(audio) != 0) {
    TraceFailure(function, __LINE__, "InitAudio Error", name);
  } else if (audio->Open() != 0) {
    TraceFailure(function, __LINE__, "Open Error", name);
  } else {
    return audio;
  }
  delete audio;
  return nullptr;
}

CAudioMainUI* CPreviewUI::NewVideoAudio(UICaptureMain* video, const char* function) {
  int output;
  {
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    output = m_iOutputAudio;
  }
  auto* audio = new (std::nothrow) CAudioVideoUI;
  // A device lost while the video plays (its sound server gone) costs the sound only; the window hears of it.
  if (audio != nullptr) {
    std::weak_ptr<int> alive = m_pAlive;
    audio->SetDeviceLostHandler([this, alive] { PostVideoSoundChanged(this, alive); });
  }
  if (audio != nullptr && audio->InitAudio(output, 0, video) == 0) return audio;
  if (audio != nullptr) TraceFailure(function, __LINE__, "InitAudio Error", "CAudioVideoUI");
  delete audio;
  // The pictures play all the same: a track no device plays costs the sound only.
  TraceFailure(function, __LINE__, "The video plays without its sound", "CAudioVideoUI");
  return nullptr;
}

bool CPreviewUI::JoinVideoAudio(CAudioMainUI* audio, UICaptureMain* video, bool operatorPlay, const char* function) {
  std::shared_ptr<SoundLink> link = m_pSoundLink;
  if (operatorPlay) {
    link->NoteDevice(false);
  } else if (link->DeviceFailedWithin(kVideoAudioRetryMs)) {
    // A device that just failed is left alone: each pass would wait for it again.
    TraceFailure(function, __LINE__, "The video plays without its sound", "CAudioVideoUI");
    delete audio;
    return false;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    m_aVideoAudioJoins.push_back({video, audio});
  }
  const bool posted = m_SoundJobs.Post([link, video, audio, function] {
    const bool opened = audio->Open() == 0;
    link->NoteDevice(!opened);
    if (!opened) TraceFailure(function, __LINE__, "Open Error", "CAudioVideoUI");
    std::lock_guard<std::recursive_mutex> ops(link->ops);
    bool installed = false, play = false, discard = true;
    {
      std::lock_guard<std::mutex> alive(link->lock);
      if (link->preview) installed = link->preview->VideoAudioOpened(video, audio, opened, play, discard);
    }
    if (installed) {
      if (link->SetUpSpeakers(AUDIO_VIDEO, AUDIO_VIDEO) != 0)
        TraceFailure(function, __LINE__, "Open Mixer", "CAudioVideoUI");
      if (play && audio->Play() != 0) TraceFailure(function, __LINE__, "Open Error", "CAudioVideoUI");
    } else if (discard) {
      Retire(*link, audio);
    }
  });
  if (!posted) {
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    ForgetVideoAudio(video);
    delete audio;
    TraceFailure(function, __LINE__, "The video plays without its sound", "CAudioVideoUI");
  }
  return posted;
}

bool CPreviewUI::VideoAudioOpened(UICaptureMain* video, CAudioMainUI* audio, bool opened, bool& play, bool& discard) {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  discard = true;
  auto join = m_aVideoAudioJoins.begin();
  while (join != m_aVideoAudioJoins.end() && join->audio != audio) ++join;
  if (join == m_aVideoAudioJoins.end()) return false;  // its video went, or no longer wants it
  if (!opened) {
    m_aVideoAudioJoins.erase(join);
    // The pictures play all the same: a sound device gone (a sound server stopped) costs the sound only.
    TraceFailure("SkyvaneLib::CPreviewUI::VideoAudioOpened", __LINE__, "The video plays without its sound",
                 "CAudioVideoUI");
    if (video == m_pAudioVideoOwner) VideoSoundChanged();
    return false;
  }
  discard = false;
  // A replay's sound waits for its pass, while the last pass's sound plays out.
  join->opened = true;
  if (!TakeJoinedAudio(video)) return false;
  play = m_bVideoAudioPlays;
  VideoSoundChanged();
  return true;
}

void CPreviewUI::SetVideoSoundHandler(std::function<void()> changed) { m_fnVideoSound = std::move(changed); }

void CPreviewUI::VideoSoundChanged() { PostVideoSoundChanged(this, m_pAlive); }

void CPreviewUI::PostVideoSoundChanged(CPreviewUI* preview, std::weak_ptr<int> alive) {
  plat::PostToUIThread([preview, alive] {
    if (alive.expired() || preview->m_bDestroyed) return;
    preview->DropLostVideoAudio();
    if (preview->m_fnVideoSound) preview->m_fnVideoSound();
  });
}

void CPreviewUI::DropLostVideoAudio() {
  CAudioMainUI* lost = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    CAudioMainUI* audio = m_pCaptureAudio[AUDIO_VIDEO];
    if (audio == nullptr || !audio->DeviceLost()) return;
    // The entry stays the video's: a replay's sound joins it, once the device may have come back.
    lost = std::exchange(m_pCaptureAudio[AUDIO_VIDEO], nullptr);
  }
  m_pSoundLink->NoteDevice(true);
  TraceFailure("SkyvaneLib::CPreviewUI::DropLostVideoAudio", __LINE__, "The video plays without its sound",
               "CAudioVideoUI");
  RetireAudio(lost);
}

bool CPreviewUI::TakeJoinedAudio(UICaptureMain* video) {
  if (m_pAudioVideoOwner != video || m_pCaptureAudio[AUDIO_VIDEO] != nullptr) return false;
  auto join = m_aVideoAudioJoins.begin();
  while (join != m_aVideoAudioJoins.end() && join->video != video) ++join;
  if (join == m_aVideoAudioJoins.end() || !join->opened) return false;
  m_pCaptureAudio[AUDIO_VIDEO] = join->audio;
  m_aVideoAudioJoins.erase(join);
  ApplyVolume(AUDIO_VIDEO);
  m_fVolume[AUDIO_VIDEO] = 100.0f;  // the mixer set-up's
  return true;
}

void CPreviewUI::StartJoinedAudio(UICaptureMain* video) {
  std::shared_ptr<SoundLink> link = m_pSoundLink;
  m_SoundJobs.Post([link, video] {
    std::lock_guard<std::recursive_mutex> ops(link->ops);
    CAudioMainUI* joined = nullptr;
    bool play = false;
    {
      std::lock_guard<std::mutex> alive(link->lock);
      CPreviewUI* preview = link->preview;
      if (preview == nullptr) return;
      std::lock_guard<std::recursive_mutex> lock(preview->m_audioLock);
      if (!preview->TakeJoinedAudio(video)) return;
      joined = preview->m_pCaptureAudio[AUDIO_VIDEO];
      play = preview->m_bVideoAudioPlays;
      preview->VideoSoundChanged();
    }
    // The entry's source stays while this runs: only this thread deletes sources.
    if (link->SetUpSpeakers(AUDIO_VIDEO, AUDIO_VIDEO) != 0)
      TraceFailure("SkyvaneLib::CPreviewUI::StartJoinedAudio", __LINE__, "Open Mixer", "CAudioVideoUI");
    if (play && joined->Play() != 0)
      TraceFailure("SkyvaneLib::CPreviewUI::StartJoinedAudio", __LINE__, "Open Error", "CAudioVideoUI");
  });
}

void CPreviewUI::ForgetVideoAudio(UICaptureMain* video) {
  if (video == nullptr) return;
  for (auto join = m_aVideoAudioJoins.begin(); join != m_aVideoAudioJoins.end();) {
    if (join->video != video) {
      ++join;
      continue;
    }
    // One still opening is discarded by the sound thread once it opens.
    if (join->opened) RetireAudio(join->audio);
    join = m_aVideoAudioJoins.erase(join);
  }
}

bool CPreviewUI::WaitSoundWork(unsigned waitMs) { return m_SoundJobs.WaitIdle(waitMs); }

int CPreviewUI::OutputAudio() {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  return m_iOutputAudio;
}

// Each add opens the new source without the table's lock (a device may take seconds to answer), then installs it.
// A sound file opens before the one playing is stopped: one that does not open leaves it playing; the other
// sources stop theirs first.
bool CPreviewUI::AddMediaAudio(void* path) {
  const int output = OutputAudio();
  CAudioMainUI* audio = OpenAudio(
      new (std::nothrow) UIFileAudio, [&](CAudioMainUI* a) { return a->InitAudio(output, 0, path); },
      "SkyvaneLib::CPreviewUI::AddMediaAudio", "UIFileAudio");
  return audio != nullptr && InstallAudio(AUDIO_FILE, audio, false, "UIFileAudio");
}

void CPreviewUI::SetSoundLoop(bool loop) {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  m_bSoundLoop = loop;
  if (CAudioMainUI* audio = m_pCaptureAudio[AUDIO_FILE]; audio && audio->TypeMedia() == TYPE_MEDIA_AUDIO)
    static_cast<UIFileAudio*>(audio)->SetLoop(loop);
}

void CPreviewUI::EndSoundLoop() {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  if (CAudioMainUI* audio = m_pCaptureAudio[AUDIO_FILE]; audio && audio->TypeMedia() == TYPE_MEDIA_AUDIO)
    static_cast<UIFileAudio*>(audio)->SetLoop(false);
}

bool CPreviewUI::AddMediaRobotAudio(UIRobot* robot) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    DropAudio(AUDIO_ROBOT);
  }
  const int output = OutputAudio();
  CAudioMainUI* audio = OpenAudio(
      new (std::nothrow) CAudioRobotUI,
      [&](CAudioMainUI* a) { return a->InitAudio(output, robot->GetCurrentPlugin(), robot); },
      "SkyvaneLib::CPreviewUI::AddMediaRobot", "CAudioRobotUI");
  return audio != nullptr && InstallAudio(AUDIO_ROBOT, audio, true, "CAudioRobotUI");
}

bool CPreviewUI::AddMediaHardwareAudio(int device) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    DropAudio(AUDIO_DEVICE);
  }
  const int output = OutputAudio();
  CAudioMainUI* audio = OpenAudio(
      new (std::nothrow) CAudioDeviceUI, [&](CAudioMainUI* a) { return a->InitAudio(device, output); },
      "SkyvaneLib::CPreviewUI::AddMediaHardwareAudio", "CAudioDeviceUI");
  if (audio == nullptr) return false;
  {
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    m_iAudioDevice = device;
  }
  return InstallAudio(AUDIO_DEVICE, audio, true, "CAudioDeviceUI");
}

bool CPreviewUI::SupMediaHardwareAudio() {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  DropAudio(AUDIO_DEVICE);
  m_iAudioDevice = -1;
  return true;
}

void CPreviewUI::AllStopAudio() {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  for (int i = 0; i < MAX_AUDIO; i++) {
    DropAudio(i);
    CloseAudioMixer(i);
  }
}

void CPreviewUI::PlayAudio(EEnumTypeMedia kind) { PlayOrPauseAudio(kind, true); }

void CPreviewUI::PauseAudio(EEnumTypeMedia kind) { PlayOrPauseAudio(kind, false); }

void CPreviewUI::PlayOrPauseAudio(EEnumTypeMedia kind, bool play) {
  if (kind == TYPE_MEDIA_VIDEO) {
    // The pictures do not wait for their sound: it follows them on the sound thread (one still opening plays, or
    // not, as it joins).
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    m_bVideoAudioPlays = play;
    std::shared_ptr<SoundLink> link = m_pSoundLink;
    m_SoundJobs.Post([link, play] {
      std::lock_guard<std::recursive_mutex> ops(link->ops);
      if (CAudioMainUI* audio = link->EntrySource(TYPE_MEDIA_VIDEO)) play ? audio->Play() : audio->Pause();
    });
    return;
  }
  std::lock_guard<std::recursive_mutex> ops(m_pSoundLink->ops);
  std::vector<CAudioMainUI*> sources;
  {
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    ForKind(kind, [&](int i) { sources.push_back(m_pCaptureAudio[i]); });
  }
  // Out of the table's lock; the sources stay (only the sound thread deletes them, under ops).
  for (CAudioMainUI* audio : sources) play ? audio->Play() : audio->Pause();
}

// A stop leaves its entry at once (a sound still opening with it); the sound thread stops the source, so that a
// device that does not answer holds no one.
void CPreviewUI::PlaystopAudio(EEnumTypeMedia kind) {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  for (int i = 0; i < MAX_AUDIO; i++) {
    const bool joining = i == AUDIO_VIDEO && kind == TYPE_MEDIA_VIDEO && m_pAudioVideoOwner != nullptr;
    if (!joining && !(m_pCaptureAudio[i] && m_pCaptureAudio[i]->TypeMedia() == kind)) continue;
    DropAudio(i);
    CloseAudioMixer(i);
  }
}

void CPreviewUI::TerminateAudio(EEnumTypeMedia kind) { PlaystopAudio(kind); }

void CPreviewUI::MuteAudio(EEnumTypeMedia kind) {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  ForKind(kind, [&](int i) {
    m_bMute[i] = !m_bMute[i];
    ApplyVolume(i);
  });
}

WaveStatus CPreviewUI::DeviceStatusAudio(EEnumTypeMedia kind) {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  const int i = AudioIndex(kind);
  return i >= 0 && m_pCaptureAudio[i] ? m_pCaptureAudio[i]->GetDeviceStatus() : WAVE_STATUS_CLOSED;
}

double CPreviewUI::GetTimeAudio(EEnumTypeMedia kind) {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  const int i = AudioIndex(kind);
  return i >= 0 && m_pCaptureAudio[i] ? m_pCaptureAudio[i]->GetTime() : 0.0;
}

void CPreviewUI::SetTimeAudio(EEnumTypeMedia kind, double seconds) {
  // The seek asks the device where it stands and queues what it read anew: on the sound thread, so that the
  // position slider never waits for a device.
  std::shared_ptr<SoundLink> link = m_pSoundLink;
  m_SoundJobs.Post([link, kind, seconds] {
    std::lock_guard<std::recursive_mutex> ops(link->ops);
    if (CAudioMainUI* audio = link->EntrySource(kind)) audio->SetTime(seconds);
  });
}

bool CPreviewUI::IsAudioFileEnd(EEnumTypeMedia kind) {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  const int i = AudioIndex(kind);
  return i >= 0 && m_pCaptureAudio[i] ? m_pCaptureAudio[i]->IsAudioFileEnd() : false;
}

LRESULT CPreviewUI::MixerControlChange(EEnumTypeMedia kind, WPARAM, LPARAM volume) {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  const float percent = static_cast<float>(static_cast<unsigned long>(volume));
  ForKind(kind, [&](int i) {
    m_fVolume[i] = percent;
    m_pCaptureAudio[i]->SetVolume(percent);
  });
  return 0;
}

CAudioMainUI* CPreviewUI::GetCaptureAudio(EEnumTypeMedia kind) {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  const int i = AudioIndex(kind);
  return i >= 0 ? m_pCaptureAudio[i] : nullptr;
}

int CPreviewUI::GetDeviceAudio() {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  return m_iAudioDevice;
}

long CPreviewUI::SetupMixer(EEnumTypeMedia kind, unsigned int mixer) {
  std::shared_ptr<SoundLink> link = m_pSoundLink;
  std::lock_guard<std::recursive_mutex> ops(link->ops);
  std::vector<int> entries;
  {
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    ForKind(kind, [&](int i) {
      entries.push_back(i);
      m_fVolume[i] = 100.0f;
    });
  }
  long result = 1;
  for (int i : entries) result = link->SetUpSpeakers(i, mixer);
  return result;
}

CAudioMainUI* CPreviewUI::SoundLink::EntrySource(EEnumTypeMedia kind) {
  std::lock_guard<std::mutex> alive(lock);
  if (preview == nullptr) return nullptr;
  std::lock_guard<std::recursive_mutex> table(preview->m_audioLock);
  const int i = preview->AudioIndex(kind);
  return i >= 0 ? preview->m_pCaptureAudio[i] : nullptr;
}

// Raises the speakers line of mixer slot i (opened on `mixerId` when empty) to its maximum and unmutes it: loudness
// is then governed only by each entry's software volume.
long CPreviewUI::SoundLink::SetUpSpeakers(int i, unsigned int mixerId) {
  if (!mixer.IsOpen(i)) mixer.Open(i, mixerId, MIXER_OBJECTF_HMIXER, nullptr);
  MixerLineInfo line;
  line->dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  if (mixer.IsOpen(i)) mixer.GetLineInfo(i, line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE);
  auto control = [&](DWORD type, MixerControl& out) {
    MixerLineControls controls;
    controls->dwLineID = line->dwLineID;
    controls->dwControlType = type;
    controls->cControls = 1;
    controls->cbmxctrl = MixerControl::Size();
    controls->pamxctrl = out;
    return mixer.GetLineControls(i, controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE);
  };
  MixerControl mute, volume;
  control(MIXERCONTROL_CONTROLTYPE_MUTE, mute);
  muteControl = mute->dwControlID;
  const HRESULT r = control(MIXERCONTROL_CONTROLTYPE_VOLUME, volume);
  volumeControl = volume->dwControlID;
  if (r >= 0) maxVolume[i] = volume->Bounds.dwMaximum;
  auto details = [&](DWORD id, MIXERCONTROLDETAILS_UNSIGNED& value) {
    MixerControlDetails d;
    d->dwControlID = id;
    d->cChannels = 1;
    d->cMultipleItems = 0;
    d->cbDetails = sizeof value;
    d->paDetails = &value;
    return d;
  };
  MIXERCONTROLDETAILS_UNSIGNED muteValue{}, volumeValue{};
  MixerControlDetails readMute = details(muteControl, muteValue);
  MixerControlDetails readVolume = details(volumeControl, volumeValue);
  mixer.GetControlDetails(i, readMute, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE);
  mixer.GetControlDetails(i, readVolume, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE);
  volumeValue.dwValue = maxVolume[i];
  mixer.SetControlDetails(i, details(volumeControl, volumeValue), MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
  muteValue.dwValue = 0;
  return mixer.IsOpen(i) ? mixer.SetControlDetails(i, details(muteControl, muteValue),
                                                   MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE)
                         : kAccessDenied;
}

}  // namespace SkyvaneLib
