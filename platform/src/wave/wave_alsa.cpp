// The ALSA back-end: PCM streams in non-blocking mode polled by the device's worker, device lists from the
// name hints (listed once, so every caller sees the same indexes), and the simple mixer's "Master" element.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plat/codepage.h"
#include "wave_backend.h"

namespace plat::wave {
namespace {

// Deleter that lets a Pcm close its handle on every return path, so the WAVERR_BADFORMAT return in
// AlsaBackend::Open still closes a device that did open.
struct PcmCloser {
  void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

// Deleter for AlsaMixer, so each failure return in OpenMixer closes the mixer it opened.
struct MixerCloser {
  void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
using AlsaMixer = std::unique_ptr<snd_mixer_t, MixerCloser>;

// ALSA's own complaints (missing cards on a machine without sound) are not the program's output.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

// The function-local static runs snd_lib_error_set_handler once, on the first call, and C++ makes
// that first run thread-safe. Later calls do nothing. MakeAlsaBackend calls it before its probe
// open, so the probe's messages are already silenced.
void SilenceAlsa() {
  static bool silenced = (snd_lib_error_set_handler(Quiet), true);
  (void)silenced;
}

// ALSA reports failures as negative errno values, so the code negates them before switching. For
// example, -EBUSY from a device another process holds becomes MMSYSERR_ALLOCATED. Any errno not
// listed becomes MMSYSERR_ERROR.
MMRESULT MapOpenError(int error) {
  switch (-error) {
    case EBUSY: return MMSYSERR_ALLOCATED;
    case ENOENT:
    case ENODEV:
    case ENXIO: return MMSYSERR_BADDEVICEID;
    case ENOMEM: return MMSYSERR_NOMEM;
    default: return MMSYSERR_ERROR;
  }
}

// Maps the sample width to little-endian ALSA formats. 8-bit stays unsigned, as WAVE PCM stores
// it, and 24-bit is the packed 3-byte layout. Every other width falls to signed 32-bit, which is
// the only width left once FormatPlayable has passed the format.
snd_pcm_format_t SampleFormat(const WAVEFORMATEX& format) {
  switch (format.wBitsPerSample) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    default: return SND_PCM_FORMAT_S32_LE;
  }
}

// Holds one non-blocking PCM handle. The Stream interface speaks in bytes, and align_ (bytes per
// frame) converts them to the frames ALSA counts.
class AlsaStream : public Stream {
 public:
  // Reads back the hardware parameters that snd_pcm_set_params chose in AlsaBackend::Open. If that
  // query fails, canPause_ stays false and bufferFrames_ stays 0, and a 0 turns off the buffer
  // check in Position.
  AlsaStream(Pcm pcm, bool input, const WAVEFORMATEX& format)
      : pcm_(std::move(pcm)), input_(input), align_(format.nBlockAlign) {
    canPause_ = false;
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    if (snd_pcm_hw_params_current(pcm_.get(), hw) == 0) {
      canPause_ = snd_pcm_hw_params_can_pause(hw) == 1;
      snd_pcm_uframes_t frames = 0;
      if (snd_pcm_hw_params_get_buffer_size(hw, &frames) == 0) bufferFrames_ = frames;
    }
  }

  // The byte count is cut down to whole frames. For example, 1002 bytes at align 4 gives 250
  // frames, and 1000 bytes are reported moved if all of them go. A failure gets one recovery and
  // one retry.
  long Transfer(uint8_t* data, size_t bytes) override {
    const snd_pcm_uframes_t frames = bytes / align_;
    for (int attempt = 0; attempt < 2; ++attempt) {
      const snd_pcm_sframes_t r =
          input_ ? snd_pcm_readi(pcm_.get(), data, frames) : snd_pcm_writei(pcm_.get(), data, frames);
      if (r >= 0) {
        position_ += static_cast<uint64_t>(r) * align_;
        return static_cast<long>(r * align_);
      }
      // In non-blocking mode this means the buffer is full (output) or empty (input). The worker
      // then waits on the poll descriptors.
      if (r == -EAGAIN) return 0;
      // On playback, EPIPE is an underrun. It is counted before recovery re-prepares the stream.
      if (r == -EPIPE && !input_) CountUnderrun();
      // With the silent flag set, recover re-prepares after an xrun or a suspend. A negative
      // result means it could not, and -1 ends the stream.
      if (snd_pcm_recover(pcm_.get(), static_cast<int>(r), 1) < 0) return -1;
      // Capture is started again by hand after recovery, so frames are arriving for the retry.
      if (input_) snd_pcm_start(pcm_.get());
    }
    // Two recoveries in a row with nothing moved are reported as "nothing can move now", not as a
    // failure.
    return 0;
  }
  // Readiness comes only from the PCM's poll descriptors, never from a timer.
  int64_t WaitUs(size_t) override { return -1; }
  // An error count is treated as no descriptors, so the worker waits only on its own wake-up.
  int PollFds(pollfd* fds, int max) override {
    const int count = snd_pcm_poll_descriptors(pcm_.get(), fds, static_cast<unsigned>(max));
    return count < 0 ? 0 : count;
  }
  // The events are passed through ALSA's revents translation, because a plug-in's descriptors need
  // not signal the way the PCM does. A failed translation counts as not ready.
  bool Ready(pollfd* fds, int count) override {
    unsigned short events = 0;
    if (snd_pcm_poll_descriptors_revents(pcm_.get(), fds, static_cast<unsigned>(count), &events) < 0) return false;
    return (events & (POLLIN | POLLOUT)) != 0;
  }
  // Capture has no pause. Stopping drops what has been captured. snd_pcm_drop leaves the stream in
  // the SETUP state, so starting needs a prepare and then an explicit start.
  void Pause(bool paused) override {
    if (input_) {
      if (paused) {
        snd_pcm_drop(pcm_.get());
      } else {
        snd_pcm_prepare(pcm_.get());
        snd_pcm_start(pcm_.get());
      }
      return;
    }
    // snd_pcm_pause works only on a running or paused stream whose hardware can pause. A stream
    // still under its start threshold (PREPARED) takes the other branch.
    const snd_pcm_state_t state = snd_pcm_state(pcm_.get());
    if (canPause_ && (state == SND_PCM_STATE_RUNNING || state == SND_PCM_STATE_PAUSED)) {
      snd_pcm_pause(pcm_.get(), paused ? 1 : 0);
    } else if (paused) {
      Drop();  // no pause on this device: what it holds is dropped instead
    }
  }
  // Drop empties the buffer and leaves the SETUP state, and prepare makes the stream usable again.
  // position_ is cleared because Position counts from the last Drop.
  void Drop() override {
    snd_pcm_drop(pcm_.get());
    snd_pcm_prepare(pcm_.get());
    position_ = 0;
  }
  // Input position is simply the bytes read. Output position is the bytes written minus those
  // still held. For example, 88200 written at align 4 with a delay of 4410 frames gives 88200 -
  // 17640 = 70560 bytes played.
  uint64_t Position() override {
    if (input_) return position_;
    snd_pcm_sframes_t delay = 0;
    // A failed delay query, or a negative delay, counts as nothing held.
    if (snd_pcm_delay(pcm_.get(), &delay) < 0 || delay < 0) delay = 0;
    // What still waits in the buffer has not been played, whatever the delay says: PulseAudio's plug-in reports
    // none until its stream has started, which may take a second, so that all written would seem played.
    const snd_pcm_sframes_t room = snd_pcm_avail(pcm_.get());
    // Free room below the buffer size means buffer minus room frames are still queued. For
    // example, a buffer of 8820 with 2000 free gives 6820 frames. This value is used when it is
    // larger than the delay. A negative avail (an error) is ignored.
    if (room >= 0 && static_cast<snd_pcm_uframes_t>(room) < bufferFrames_)
      delay = std::max<snd_pcm_sframes_t>(delay, static_cast<snd_pcm_sframes_t>(bufferFrames_ - room));
    const uint64_t held = static_cast<uint64_t>(delay) * align_;
    // Clamped at 0, so the unsigned position cannot wrap when more seems held than was written.
    return position_ > held ? position_ - held : 0;
  }

 private:
  Pcm pcm_;
  bool input_;
  // nBlockAlign: bytes per frame, used in every byte/frame conversion.
  size_t align_;
  bool canPause_;
  // 0 when the size could not be read. That value turns off the buffer check in Position.
  snd_pcm_uframes_t bufferFrames_ = 0;
  // Bytes moved since opening or the last Drop, before the output delay is taken off.
  uint64_t position_ = 0;
};

// master_ points into the elements that mixer_ loaded, so it is valid only while mixer_ stays
// open.
class AlsaMixerSession : public MixerSession {
 public:
  // Looks up the simple element "Master", index 0. On a card without one, master_ stays null:
  // HasSpeakers is false, volume calls return MMSYSERR_NOTSUPPORTED, and mute reads as off.
  explicit AlsaMixerSession(AlsaMixer mixer) : mixer_(std::move(mixer)) {
    snd_mixer_selem_id_t* id;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, "Master");
    master_ = snd_mixer_find_selem(mixer_.get(), id);
  }

  bool HasSpeakers() override { return master_ != nullptr; }
  // Reads the front-left channel only and scales it to 0..65535. For example, with range 0..87 a
  // value of 60 gives 60 * 65535 / 87 = 45196.
  MMRESULT GetVolume(DWORD& volume) override {
    long low, high, value;
    if (!Range(low, high)) return MMSYSERR_NOTSUPPORTED;
    if (snd_mixer_selem_get_playback_volume(master_, SND_MIXER_SCHN_FRONT_LEFT, &value) < 0) return MMSYSERR_ERROR;
    volume = static_cast<DWORD>((value - low) * 65535 / (high - low));
    return MMSYSERR_NOERROR;
  }
  // Volumes above 65535 are clamped, then scaled into the element's range and set on all channels.
  // With range 0..87, 32768 gives 43. Because both directions truncate, GetVolume then reads
  // 32391, not 32768.
  MMRESULT SetVolume(DWORD volume) override {
    long low, high;
    if (!Range(low, high)) return MMSYSERR_NOTSUPPORTED;
    const long value = low + static_cast<long>(std::min<DWORD>(volume, 65535) * (high - low) / 65535);
    return snd_mixer_selem_set_playback_volume_all(master_, value) < 0 ? MMSYSERR_ERROR : MMSYSERR_NOERROR;
  }
  // Pending events are handled first, so a change made by another program is seen. With no master
  // or no playback switch, on stays 1 and the line reports unmuted.
  MMRESULT GetMute(bool& mute) override {
    snd_mixer_handle_events(mixer_.get());
    int on = 1;
    if (master_ && snd_mixer_selem_has_playback_switch(master_) &&
        snd_mixer_selem_get_playback_switch(master_, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0) {
      return MMSYSERR_ERROR;
    }
    mute = on == 0;
    return MMSYSERR_NOERROR;
  }
  MMRESULT SetMute(bool mute) override {
    // Unmuting a line with no switch succeeds, since it is already audible. Muting such a line
    // returns MMSYSERR_NOTSUPPORTED.
    if (!master_ || !snd_mixer_selem_has_playback_switch(master_)) return mute ? MMSYSERR_NOTSUPPORTED : 0;
    return snd_mixer_selem_set_playback_switch_all(master_, mute ? 0 : 1) < 0 ? MMSYSERR_ERROR : MMSYSERR_NOERROR;
  }

 private:
  // Processes pending events so the values are current. It is false when there is no master, no
  // playback volume, or high is not above low. That last case also keeps GetVolume from dividing
  // by zero.
  bool Range(long& low, long& high) {
    snd_mixer_handle_events(mixer_.get());
    if (!master_ || !snd_mixer_selem_has_playback_volume(master_)) return false;
    return snd_mixer_selem_get_playback_volume_range(master_, &low, &high) == 0 && high > low;
  }

  AlsaMixer mixer_;
  // Null when the mixer has no "Master" element.
  snd_mixer_elem_t* master_ = nullptr;
};

// A name hint is a device the user would pick: the default ones, sound servers and each card's default.
bool Listed(const std::string& name) {
  // rfind(prefix, 0) == 0 is a prefix test, so it matches every card's "sysdefault:..." and
  // "hdmi:..." entries.
  return name == "default" || name == "pulse" || name == "pipewire" || name.rfind("sysdefault:", 0) == 0 ||
         name.rfind("hdmi:", 0) == 0;
}

// The hint text comes back allocated (hence the free), or null when the field is absent. Absent
// gives an empty string, which ListDevices reads as "both directions" for IOID.
std::string HintText(void* hint, const char* what) {
  char* text = snd_device_name_get_hint(hint, what);
  std::string result = text ? text : "";
  free(text);
  return result;
}

// The plug-in type of the "default" device as the configuration defines it ("pulse" when it goes to PulseAudio);
// empty when it cannot be told.
std::string DefaultDeviceType() {
  // snd_config_update loads the global configuration. snd_config_search_definition expands
  // "pcm.default" into a new node that this function owns and deletes before returning.
  snd_config_t* conf = nullptr;
  if (snd_config_update() < 0 || snd_config_search_definition(snd_config, "pcm", "default", &conf) < 0) return {};
  std::string type;
  snd_config_t* node = nullptr;
  const char* text = nullptr;
  if (snd_config_search(conf, "type", &node) >= 0 && snd_config_get_string(node, &text) >= 0 && text) type = text;
  snd_config_delete(conf);
  return type;
}

// Devices and cards are listed once, in the constructor, and never refreshed. Indexes therefore
// stay the same for the back-end's lifetime.
class AlsaBackend : public Backend {
 public:
  AlsaBackend() { ListDevices(); ListCards(); }

  const char* Name() const override { return "ALSA"; }
  const std::vector<DeviceInfo>& Devices(bool input) override { return input ? inputs_ : outputs_; }

  // WAVE_MAPPER opens "default". Non-blocking mode keeps Transfer from ever blocking the worker.
  MMRESULT Open(bool input, UINT deviceId, const WAVEFORMATEX& format, std::unique_ptr<Stream>& stream) override {
    const std::vector<DeviceInfo>& list = Devices(input);
    if (deviceId != WAVE_MAPPER && deviceId >= list.size()) return MMSYSERR_BADDEVICEID;
    const std::string name = deviceId == WAVE_MAPPER ? "default" : list[deviceId].name;
    snd_pcm_t* raw = nullptr;
    const int r = snd_pcm_open(&raw, name.c_str(), input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                               SND_PCM_NONBLOCK);
    if (r < 0) return MapOpenError(r);
    Pcm pcm(raw);
    // About 200 ms held by ALSA, started as soon as one period is there.
    if (snd_pcm_set_params(pcm.get(), SampleFormat(format), SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels,
                           format.nSamplesPerSec, 1, 200000) < 0) {
      // The Pcm closes the device on this return. The soft-resample argument of 1 lets ALSA
      // convert rates the hardware lacks.
      return WAVERR_BADFORMAT;
    }
    snd_pcm_uframes_t buffer = 0, period = 0;
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    // Lowers the start threshold to one period, so playback starts once one period is written. If
    // the parameters cannot be read, or the change fails, the threshold set_params chose stays.
    if (snd_pcm_get_params(pcm.get(), &buffer, &period) == 0 && snd_pcm_sw_params_current(pcm.get(), sw) == 0) {
      snd_pcm_sw_params_set_start_threshold(pcm.get(), sw, period);
      snd_pcm_sw_params(pcm.get(), sw);
    }
    stream = std::make_unique<AlsaStream>(std::move(pcm), input, format);
    return MMSYSERR_NOERROR;
  }

  // Reports at least one mixer even with no cards, because mixer 0 is always "default".
  UINT MixerCount() override { return static_cast<UINT>(std::max<size_t>(1, cards_.size())); }
  std::string MixerName(UINT mixerId) override {
    // Ids 1 and up index cards_ directly, so cards_[0] is never named on its own; mixer 0 stands
    // for the default device. Out-of-range ids are also named "default". For example, with cards
    // {0, 1}: mixer 1 is hw:1.
    if (mixerId == 0 || mixerId >= cards_.size()) return "default";
    char* name = nullptr;
    std::string result = "hw:" + std::to_string(cards_[mixerId]);
    // The card's name is converted to CP1252. If there is no name, "hw:N" is used instead.
    if (snd_card_get_name(cards_[mixerId], &name) == 0 && name) result = Utf8ToCp1252(name);
    free(name);
    return result;
  }
  MMRESULT OpenMixer(UINT mixerId, std::unique_ptr<MixerSession>& session) override {
    // Mixer 0 is the default device's, so it reaches the sound server; the others are the further cards.
    const std::string card = mixerId == 0 ? "default" : "hw:" + std::to_string(cards_[mixerId]);
    snd_mixer_t* raw = nullptr;
    if (snd_mixer_open(&raw, 0) < 0) return MMSYSERR_NOMEM;
    AlsaMixer mixer(raw);
    // Attaches the device, registers the simple-element layer and loads the elements. Any failure
    // returns MMSYSERR_NODRIVER, and AlsaMixer closes the handle.
    if (snd_mixer_attach(mixer.get(), card.c_str()) < 0 || snd_mixer_selem_register(mixer.get(), nullptr, nullptr) < 0 ||
        snd_mixer_load(mixer.get()) < 0) {
      return MMSYSERR_NODRIVER;
    }
    session = std::make_unique<AlsaMixerSession>(std::move(mixer));
    return MMSYSERR_NOERROR;
  }

 private:
  // One entry a device: when "default" is a sound server's plug-in ("pulse", "pipewire"), the server's own entry
  // is the same device again and is left out.
  void ListDevices() {
    void** hints = nullptr;
    // -1 asks every card. If the call fails, both lists stay empty.
    if (snd_device_name_hint(-1, "pcm", &hints) < 0) return;
    std::vector<std::string> names;
    // The hint array ends with a null entry. All names are gathered first, so whether "default"
    // exists is known before any filtering.
    for (void** hint = hints; *hint; ++hint) names.push_back(HintText(*hint, "NAME"));
    const bool hasDefault = std::find(names.begin(), names.end(), "default") != names.end();
    const std::string defaultType = hasDefault ? DefaultDeviceType() : std::string();
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string& name = names[i];
      // For example, when "default" has type "pulse", the "pulse" hint is skipped and "default" is
      // kept.
      if (!Listed(name) || (name != "default" && name == defaultType)) continue;
      // Descriptions hold line breaks (a card's name, then its device's): a list row is one line.
      std::string description = HintText(hints[i], "DESC");
      std::replace_if(description.begin(), description.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
      DeviceInfo info{name, Utf8ToCp1252(description)};
      const std::string direction = HintText(hints[i], "IOID");
      // An empty IOID puts the device in both lists.
      if (direction.empty() || direction == "Output") outputs_.push_back(info);
      if (direction.empty() || direction == "Input") inputs_.push_back(info);
    }
    // Safe to free here: every text used was already copied into std::string.
    snd_device_name_free_hint(hints);
  }
  void ListCards() {
    // snd_card_next from -1 yields the first card, then sets -1 after the last one.
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) cards_.push_back(card);
  }

  std::vector<DeviceInfo> outputs_;
  std::vector<DeviceInfo> inputs_;
  std::vector<int> cards_;
};

}  // namespace

// With probe set, "default" playback is opened non-blocking and closed at once. If that open
// fails, the result is null, and Choose falls back to the null back-end. Without probe, a back-end
// is always returned.
std::unique_ptr<Backend> MakeAlsaBackend(bool probe) {
  SilenceAlsa();
  if (probe) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
    snd_pcm_close(pcm);
  }
  return std::make_unique<AlsaBackend>();
}

}  // namespace plat::wave
