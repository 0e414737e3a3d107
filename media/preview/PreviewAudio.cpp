// The preview's four sound entries (video-file sound, robot sound, audio file, capture-device sound), their
// software volume and mute, the speakers line set-up of the system mixer, and the playback operations by kind.
// Every entry is used under m_audioLock, on whatever thread calls.
#include <functional>
#include <new>

#include "foundation/TraceFunc.h"
#include "media/audio/AudioDevice.h"
#include "media/audio/AudioVideo.h"
#include "media/audio/FileAudio.h"
#include "media/preview/PreviewUI.h"
#include "media/robot/AudioRobot.h"
#include "media/robot/UIRobot.h"

namespace SkyvaneLib {

namespace {

constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);

void TraceFailure(const char* function, int line, const char* text, const char* name) {
  UITraceFunc::__Trace2("%s.%d: %s %s", function, line, text, name);
}

const EEnumTypeMedia kEntryKind[CPreviewUI::MAX_AUDIO] = {TYPE_MEDIA_VIDEO, TYPE_MEDIA_ROBOT, TYPE_MEDIA_AUDIO,
                                                          TYPE_MEDIA_HARDWARE_AUDIO};

}  // namespace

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

void CPreviewUI::DropAudio(int index) {
  CAudioMainUI* audio = m_pCaptureAudio[index];
  if (index == AUDIO_VIDEO) m_pAudioVideoOwner = nullptr;
  if (audio == nullptr) return;
  audio->Playstop();
  m_pCaptureAudio[index] = nullptr;
  // A source whose device was left behind is kept: the device's thread may still be using it.
  if (!audio->DeviceLeftBehind()) delete audio;
}

void CPreviewUI::CloseAudioMixer(int index) {
  if (m_Mixer.IsOpen(index)) m_Mixer.Close(index);
}

void CPreviewUI::ApplyVolume(int index) {
  if (CAudioMainUI* audio = m_pCaptureAudio[index]) audio->SetVolume(m_bMute[index] ? 0.0f : m_fVolume[index]);
}

bool CPreviewUI::InstallAudio(int index, CAudioMainUI* source, bool play, const char* name) {
  DropAudio(index);
  m_pCaptureAudio[index] = source;
  bool ok = true;
  if (play && source->Play() != 0) {
    TraceFailure("SkyvaneLib::CPreviewUI::InstallAudio", __LINE__, "Open Error", name);
    ok = false;
  }
  ApplyVolume(index);
  // A machine may have fewer mixers than entries: the sound plays at its software volume all the same, so the
  // add answers what runs and the mixer's failure is only traced.
  if (SetupMixer(kEntryKind[index], static_cast<unsigned int>(index)) != 0)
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

CAudioMainUI* CPreviewUI::PrepareVideoAudio(UICaptureMain* video, bool& ok) {
  int output;
  {
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    output = m_iOutputAudio;
  }
  CAudioMainUI* audio = OpenAudio(
      new (std::nothrow) CAudioVideoUI, [&](CAudioMainUI* a) { return a->InitAudio(output, 0, video); },
      "SkyvaneLib::CPreviewUI::AddMediaVideo", "CAudioVideoUI");
  if (audio == nullptr) {
    // The pictures play all the same: a sound device gone (a sound server stopped) or a track no device plays
    // costs the sound only.
    TraceFailure("SkyvaneLib::CPreviewUI::AddMediaVideo", __LINE__, "The video plays without its sound",
                 "CAudioVideoUI");
    ok = false;
  }
  return audio;
}

void CPreviewUI::InstallVideoAudio(CAudioMainUI* audio, UICaptureMain* video) {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  InstallAudio(AUDIO_VIDEO, audio, false, "CAudioVideoUI");
  m_pAudioVideoOwner = video;
}

bool CPreviewUI::AddMediaAudio(void* path) {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  DropAudio(AUDIO_FILE);
  CAudioMainUI* audio = OpenAudio(
      new (std::nothrow) UIFileAudio, [&](CAudioMainUI* a) { return a->InitAudio(m_iOutputAudio, 0, path); },
      "SkyvaneLib::CPreviewUI::AddMediaAudio", "UIFileAudio");
  if (audio) static_cast<UIFileAudio*>(audio)->SetLoop(m_bSoundLoop);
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
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  DropAudio(AUDIO_ROBOT);
  CAudioMainUI* audio = OpenAudio(
      new (std::nothrow) CAudioRobotUI,
      [&](CAudioMainUI* a) { return a->InitAudio(m_iOutputAudio, robot->GetCurrentPlugin(), robot); },
      "SkyvaneLib::CPreviewUI::AddMediaRobot", "CAudioRobotUI");
  return audio != nullptr && InstallAudio(AUDIO_ROBOT, audio, true, "CAudioRobotUI");
}

bool CPreviewUI::AddMediaHardwareAudio(int device) {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  DropAudio(AUDIO_DEVICE);
  CAudioMainUI* audio = OpenAudio(
      new (std::nothrow) CAudioDeviceUI, [&](CAudioMainUI* a) { return a->InitAudio(device, m_iOutputAudio); },
      "SkyvaneLib::CPreviewUI::AddMediaHardwareAudio", "CAudioDeviceUI");
  if (audio == nullptr) return false;
  m_iAudioDevice = device;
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

void CPreviewUI::PlayAudio(EEnumTypeMedia kind) {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  ForKind(kind, [&](int i) { m_pCaptureAudio[i]->Play(); });
}

void CPreviewUI::PauseAudio(EEnumTypeMedia kind) {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  ForKind(kind, [&](int i) { m_pCaptureAudio[i]->Pause(); });
}

void CPreviewUI::PlaystopAudio(EEnumTypeMedia kind) {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  ForKind(kind, [&](int i) {
    m_pCaptureAudio[i]->Playstop();
    CloseAudioMixer(i);
  });
}

void CPreviewUI::TerminateAudio(EEnumTypeMedia kind) {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  ForKind(kind, [&](int i) {
    m_pCaptureAudio[i]->Terminate();
    CloseAudioMixer(i);
  });
}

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
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  const int i = AudioIndex(kind);
  if (i >= 0 && m_pCaptureAudio[i]) m_pCaptureAudio[i]->SetTime(seconds);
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

// Raises the speakers line of the entry's mixer to its maximum and unmutes it: loudness is then governed only by
// each entry's software volume.
long CPreviewUI::SetupMixer(EEnumTypeMedia kind, unsigned int mixer) {
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  long result = 1;
  ForKind(kind, [&](int i) {
    if (!m_Mixer.IsOpen(i)) m_Mixer.Open(i, mixer, MIXER_OBJECTF_HMIXER, nullptr);
    MixerLineInfo line;
    line->dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    if (m_Mixer.IsOpen(i)) m_Mixer.GetLineInfo(i, line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE);
    auto control = [&](DWORD type, MixerControl& out) {
      MixerLineControls controls;
      controls->dwLineID = line->dwLineID;
      controls->dwControlType = type;
      controls->cControls = 1;
      controls->cbmxctrl = MixerControl::Size();
      controls->pamxctrl = out;
      return m_Mixer.GetLineControls(i, controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE);
    };
    MixerControl mute, volume;
    control(MIXERCONTROL_CONTROLTYPE_MUTE, mute);
    m_dwMuteControl = mute->dwControlID;
    const HRESULT r = control(MIXERCONTROL_CONTROLTYPE_VOLUME, volume);
    m_dwVolumeControl = volume->dwControlID;
    if (r >= 0) m_dwMaxVolume[i] = volume->Bounds.dwMaximum;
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
    MixerControlDetails readMute = details(m_dwMuteControl, muteValue);
    MixerControlDetails readVolume = details(m_dwVolumeControl, volumeValue);
    m_Mixer.GetControlDetails(i, readMute, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE);
    m_Mixer.GetControlDetails(i, readVolume, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE);
    m_fVolume[i] = 100.0f;
    volumeValue.dwValue = m_dwMaxVolume[i];
    m_Mixer.SetControlDetails(i, details(m_dwVolumeControl, volumeValue),
                              MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
    muteValue.dwValue = 0;
    result = m_Mixer.IsOpen(i) ? m_Mixer.SetControlDetails(i, details(m_dwMuteControl, muteValue),
                                                           MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE)
                               : kAccessDenied;
  });
  return result;
}

}  // namespace SkyvaneLib
