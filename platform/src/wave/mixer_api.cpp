// The mixer functions: one destination line, the speakers, with a mute control (id 1) and a volume control
// (id 2, 0 to 65535), over the back-end's mixer session.
#include <cstring>
#include <mutex>

#include "handles.h"
#include "wave_backend.h"

using namespace plat;
using namespace plat::wave;

namespace {

// Line id of the single destination. Line-id lookups and control queries must give exactly this
// value.
constexpr DWORD kSpeakersLine = 0xFFFF0000u;
constexpr DWORD kMuteControl = 1;
constexpr DWORD kVolumeControl = 2;

// An open mixer. Identifiers that Resolve turns into sessions are held only by the caller's
// shared_ptr and close when the call returns.
struct Mixer {
  UINT id;
  std::mutex mutex;  // serialises the session's calls
  std::unique_ptr<MixerSession> session;
};

HandleTable<Mixer>& Mixers() {
  static HandleTable<Mixer> mixers(HandleKind::Mixer);
  return mixers;
}

// Checks the id against the backend's count first. On any failure `mixer` is left as it was, and a
// backend error is passed back unchanged.
MMRESULT OpenSession(UINT mixerId, std::shared_ptr<Mixer>& mixer) {
  if (mixerId >= CurrentBackend().MixerCount()) return MMSYSERR_BADDEVICEID;
  auto opened = std::make_shared<Mixer>();
  opened->id = mixerId;
  if (MMRESULT r = CurrentBackend().OpenMixer(mixerId, opened->session)) return r;
  mixer = std::move(opened);
  return MMSYSERR_NOERROR;
}

// The mixer an object names: an open mixer's handle, or a mixer, wave-out or wave-in identifier (every wave
// device is on mixer 0 here); identifiers get a session for the one call.
MMRESULT Resolve(HMIXEROBJ object, DWORD flags, std::shared_ptr<Mixer>& mixer) {
  const uintptr_t value = HandleValue(object);
  switch (flags & MIXER_OBJECTF_TYPEMASK) {
    case MIXER_OBJECTF_HMIXER:
      // Get yields null for a handle that is not in the table.
      mixer = Mixers().Get(value);
      return mixer ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
    case MIXER_OBJECTF_MIXER:
      return OpenSession(static_cast<UINT>(value), mixer);
    case MIXER_OBJECTF_WAVEOUT:
    case MIXER_OBJECTF_WAVEIN:
      // Any wave device identifier maps to mixer 0; the device number itself is not checked.
      return OpenSession(0, mixer);
    default:
      return MMSYSERR_INVALFLAG;
  }
}

// Keeps the caller's cbStruct and zeroes the rest. Each strncpy copies one byte less than the
// field, so the byte left zero by memset ends every name.
void FillLine(MIXERLINEA& line, UINT mixerId) {
  const DWORD size = line.cbStruct;
  std::memset(&line, 0, sizeof line);
  line.cbStruct = size;
  line.dwLineID = kSpeakersLine;
  line.fdwLine = MIXERLINE_LINEF_ACTIVE;
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  line.cChannels = 2;
  line.cControls = 2;
  std::strncpy(line.szShortName, "Master", MIXER_SHORT_NAME_CHARS - 1);
  std::strncpy(line.szName, "Master", MIXER_LONG_NAME_CHARS - 1);
  line.Target.dwType = MIXERLINE_TARGETTYPE_WAVEOUT;
  line.Target.wMid = 0xFFFF;
  line.Target.wPid = 0xFFFF;
  line.Target.vDriverVersion = 0x0100;
  std::strncpy(line.Target.szPname, CurrentBackend().MixerName(mixerId).c_str(), MAXPNAMELEN - 1);
}

// Any id other than kVolumeControl describes the mute control. Volume spans 0 to 65535 in 65535
// steps; mute spans 0 to 1 with no steps.
void FillControl(MIXERCONTROLA& control, DWORD id) {
  std::memset(&control, 0, sizeof control);
  control.cbStruct = sizeof control;
  control.dwControlID = id;
  control.fdwControl = MIXERCONTROL_CONTROLF_UNIFORM;
  const bool volume = id == kVolumeControl;
  control.dwControlType = volume ? MIXERCONTROL_CONTROLTYPE_VOLUME : MIXERCONTROL_CONTROLTYPE_MUTE;
  const char* name = volume ? "Volume" : "Mute";
  std::strncpy(control.szShortName, name, MIXER_SHORT_NAME_CHARS - 1);
  std::strncpy(control.szName, name, MIXER_LONG_NAME_CHARS - 1);
  control.Bounds.dwMinimum = 0;
  control.Bounds.dwMaximum = volume ? 65535 : 1;
  control.Metrics.cSteps = volume ? 65535 : 0;
}

// Checks a details record: one value per channel (one or two), no multiple items, a large enough value size.
MMRESULT CheckDetails(const MIXERCONTROLDETAILS* details) {
  if (!details || details->cbStruct < sizeof(MIXERCONTROLDETAILS) || !details->paDetails) return MMSYSERR_INVALPARAM;
  // With cChannels 2, paDetails must hold two values, cbDetails bytes apart.
  if (details->cChannels < 1 || details->cChannels > 2 || details->cMultipleItems != 0) return MMSYSERR_INVALPARAM;
  if (details->cbDetails < sizeof(DWORD)) return MMSYSERR_INVALPARAM;
  if (details->dwControlID != kMuteControl && details->dwControlID != kVolumeControl) return MIXERR_INVALCONTROL;
  return MMSYSERR_NOERROR;
}

// The checks both details calls make (value queries only; reading and writing use the same flag values), and the
// mixer they address.
MMRESULT DetailsTarget(const char* function, HMIXEROBJ object, const MIXERCONTROLDETAILS* details, DWORD flags,
                       std::shared_ptr<Mixer>& mixer) {
  // An injected failure wins over every other check.
  if (MMRESULT failure = InjectedFailure(function)) return failure;
  if ((flags & MIXER_GETCONTROLDETAILSF_QUERYMASK) != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_NOTSUPPORTED;
  // The query bits are stripped so that Resolve sees only the object type.
  if (MMRESULT r = Resolve(object, flags & ~MIXER_GETCONTROLDETAILSF_QUERYMASK, mixer)) return r;
  return CheckDetails(details);
}

}  // namespace

UINT mixerGetNumDevs() { return CurrentBackend().MixerCount(); }

MMRESULT mixerGetDevCapsA(UINT_PTR mixerId, LPMIXERCAPSA caps, UINT size) {
  if (!caps || size < sizeof(MIXERCAPSA)) return MMSYSERR_INVALPARAM;
  if (mixerId >= CurrentBackend().MixerCount()) return MMSYSERR_BADDEVICEID;
  std::memset(caps, 0, sizeof *caps);
  caps->wMid = 0xFFFF;
  caps->wPid = 0xFFFF;
  caps->vDriverVersion = 0x0100;
  std::strncpy(caps->szPname, CurrentBackend().MixerName(static_cast<UINT>(mixerId)).c_str(), MAXPNAMELEN - 1);
  caps->cDestinations = 1;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerOpen(LPHMIXER handle, UINT mixerId, DWORD_PTR, DWORD_PTR, DWORD flags) {
  // An injected failure comes before the argument checks.
  if (MMRESULT failure = InjectedFailure("mixerOpen")) return failure;
  if (!handle) return MMSYSERR_INVALPARAM;
  // Line-change notices are never sent: nothing changes the line behind the program's back here.
  const DWORD kind = flags & CALLBACK_TYPEMASK;
  // Callback types are validated, but the callback and instance arguments are ignored.
  if (kind != CALLBACK_NULL && kind != CALLBACK_WINDOW && kind != CALLBACK_FUNCTION) return MMSYSERR_INVALFLAG;
  std::shared_ptr<Mixer> mixer;
  if (MMRESULT r = OpenSession(mixerId, mixer)) return r;
  *handle = MakeHandle<HMIXER>(Mixers().Add(mixer));
  return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER handle) {
  // Validity is checked first, so an unknown handle reports MMSYSERR_INVALHANDLE even when a
  // failure is injected.
  if (!Mixers().Valid(HandleValue(handle))) return MMSYSERR_INVALHANDLE;
  if (MMRESULT failure = InjectedFailure("mixerClose")) return failure;
  return Mixers().Remove(HandleValue(handle)) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT mixerGetID(HMIXEROBJ object, UINT* mixerId, DWORD flags) {
  if (!mixerId) return MMSYSERR_INVALPARAM;
  std::shared_ptr<Mixer> mixer;
  // An identifier opens a session just to read its id; OpenSession rejects ids out of range.
  if (MMRESULT r = Resolve(object, flags, mixer)) return r;
  *mixerId = mixer->id;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ object, LPMIXERLINEA line, DWORD flags) {
  if (MMRESULT failure = InjectedFailure("mixerGetLineInfoA")) return failure;
  if (!line || line->cbStruct < sizeof(MIXERLINEA)) return MMSYSERR_INVALPARAM;
  std::shared_ptr<Mixer> mixer;
  // The object is resolved before the query type is checked. Each lookup reads its own key field,
  // but all of them lead to the same line.
  if (MMRESULT r = Resolve(object, flags & ~MIXER_GETLINEINFOF_QUERYMASK, mixer)) return r;
  switch (flags & MIXER_GETLINEINFOF_QUERYMASK) {
    case MIXER_GETLINEINFOF_DESTINATION:
      if (line->dwDestination != 0) return MIXERR_INVALLINE;
      break;
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
      if (line->dwComponentType != MIXERLINE_COMPONENTTYPE_DST_SPEAKERS) return MIXERR_INVALLINE;
      break;
    case MIXER_GETLINEINFOF_LINEID:
      if (line->dwLineID != kSpeakersLine) return MIXERR_INVALLINE;
      break;
    case MIXER_GETLINEINFOF_SOURCE:
      return MIXERR_INVALLINE;  // the speakers line has no source lines
    default:
      return MMSYSERR_INVALFLAG;
  }
  std::lock_guard<std::mutex> lock(mixer->mutex);
  // A session without speakers has no line to describe.
  if (!mixer->session->HasSpeakers()) return MIXERR_INVALLINE;
  FillLine(*line, mixer->id);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineControlsA(HMIXEROBJ object, LPMIXERLINECONTROLSA controls, DWORD flags) {
  if (MMRESULT failure = InjectedFailure("mixerGetLineControlsA")) return failure;
  if (!controls || controls->cbStruct < sizeof(MIXERLINECONTROLSA) || !controls->pamxctrl ||
      controls->cbmxctrl < sizeof(MIXERCONTROLA)) {
    return MMSYSERR_INVALPARAM;
  }
  std::shared_ptr<Mixer> mixer;
  if (MMRESULT r = Resolve(object, flags & ~MIXER_GETLINECONTROLSF_QUERYMASK, mixer)) return r;
  switch (flags & MIXER_GETLINECONTROLSF_QUERYMASK) {
    // Fills two records. The second starts cbmxctrl bytes after the first, following the caller's
    // stride rather than sizeof(MIXERCONTROLA).
    case MIXER_GETLINECONTROLSF_ALL:
      if (controls->dwLineID != kSpeakersLine) return MIXERR_INVALLINE;
      if (controls->cControls < 2) return MMSYSERR_INVALPARAM;
      FillControl(controls->pamxctrl[0], kMuteControl);
      FillControl(*reinterpret_cast<MIXERCONTROLA*>(reinterpret_cast<char*>(controls->pamxctrl) + controls->cbmxctrl),
                  kVolumeControl);
      return MMSYSERR_NOERROR;
    // The line id is not checked here; it is written back for the caller.
    case MIXER_GETLINECONTROLSF_ONEBYID:
      if (controls->dwControlID != kMuteControl && controls->dwControlID != kVolumeControl) return MIXERR_INVALCONTROL;
      FillControl(*controls->pamxctrl, controls->dwControlID);
      controls->dwLineID = kSpeakersLine;
      return MMSYSERR_NOERROR;
    case MIXER_GETLINECONTROLSF_ONEBYTYPE:
      if (controls->dwLineID != kSpeakersLine) return MIXERR_INVALLINE;
      if (controls->dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE) {
        FillControl(*controls->pamxctrl, kMuteControl);
      } else if (controls->dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME) {
        FillControl(*controls->pamxctrl, kVolumeControl);
      } else {
        return MIXERR_INVALCONTROL;
      }
      return MMSYSERR_NOERROR;
    default:
      return MMSYSERR_INVALFLAG;
  }
}

MMRESULT mixerGetControlDetailsA(HMIXEROBJ object, LPMIXERCONTROLDETAILS details, DWORD flags) {
  std::shared_ptr<Mixer> mixer;
  if (MMRESULT r = DetailsTarget("mixerGetControlDetailsA", object, details, flags, mixer)) return r;
  std::lock_guard<std::mutex> lock(mixer->mutex);
  DWORD value = 0;
  if (details->dwControlID == kVolumeControl) {
    if (MMRESULT r = mixer->session->GetVolume(value)) return r;
  } else {
    bool mute = false;
    if (MMRESULT r = mixer->session->GetMute(mute)) return r;
    value = mute ? 1 : 0;
  }
  // The value is copied to each channel at the cbDetails stride. With 2 channels and cbDetails 4
  // it lands at offsets 0 and 4.
  for (DWORD channel = 0; channel < details->cChannels; ++channel) {
    std::memcpy(static_cast<char*>(details->paDetails) + channel * details->cbDetails, &value, sizeof value);
  }
  return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ object, LPMIXERCONTROLDETAILS details, DWORD flags) {
  std::shared_ptr<Mixer> mixer;
  if (MMRESULT r = DetailsTarget("mixerSetControlDetails", object, details, flags, mixer)) return r;
  DWORD value;  // the line is uniform: the first channel's value serves both
  std::memcpy(&value, details->paDetails, sizeof value);
  std::lock_guard<std::mutex> lock(mixer->mutex);
  if (details->dwControlID == kVolumeControl) {
    // Volume above 65535 is rejected. For mute, any nonzero value means muted.
    if (value > 65535) return MIXERR_INVALVALUE;
    return mixer->session->SetVolume(value);
  }
  return mixer->session->SetMute(value != 0);
}

DWORD mixerMessage(HMIXER handle, UINT, DWORD_PTR, DWORD_PTR) {
  const uintptr_t value = HandleValue(handle);
  // Accepts an open handle or a mixer identifier below the count; either way the answer is
  // MMSYSERR_NOTSUPPORTED.
  if (!Mixers().Valid(value) && value >= CurrentBackend().MixerCount()) return MMSYSERR_INVALHANDLE;
  return MMSYSERR_NOTSUPPORTED;  // no driver-specific messages exist here
}
