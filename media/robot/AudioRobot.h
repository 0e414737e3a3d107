// The robot's sound (kind 3): plays the chunks of the link's stream store through the refill engine, one chunk
// per buffer (the rest of a longer chunk is dropped, a shorter one is followed by silence).
#pragma once

#include "media/audio/AudioMain.h"
#include "media/audio/WaveOutEngine.h"

namespace SkyvaneLib {

class UIRobot;
class UIStreamR;

class CAudioRobotUI : public CAudioMainUI, public WaveOutEngine {
 public:
  // PCM, 2 channels, 22050 Hz, 16 bits until InitAudio takes the plug-in's format.
  CAudioRobotUI();
  ~CAudioRobotUI() override;

  long InitAudio(int, int) override { return 1; }
  // output: the wave-out device; pluginIndex: the plug-in whose format is played; robot: the facade (UIRobot*).
  // 1 without a facade or without a stream store.
  long InitAudio(int output, int pluginIndex, void* robot) override;
  long InitAudio() override { return 1; }
  EEnumTypeMedia TypeMedia() override { return TYPE_MEDIA_ROBOT; }
  void Terminate() override { TerminateEngine(); }
  // Opens the device and queues 16 silent buffers, all of them whatever fails; the last add's result (the
  // device's failure when it did not open).
  long Open() override;
  long Play() override { return RestartDevice(); }
  void Playstop() override { Terminate(); }
  bool DeviceLeftBehind() const override { return WaveOutEngine::DeviceLeftBehind(); }
  long Pause() override { return PauseDevice(); }
  long AudioDataDone(uint64_t unused, int64_t buffer) override;
  unsigned int GetIdWaveOut() override { return EngineDeviceId(); }
  WaveStatus GetDeviceStatus() override { return EngineStatus(); }
  double GetTime() override { return 0.0; }
  bool IsAudioFileEnd() override { return false; }
  void SetTime(double) override {}
  void SetVolume(float percent) override { SetEngineVolume(percent); }

 protected:
  unsigned long FillFromSource(char* destination, unsigned long capacity) override;

 private:
  UIRobot* m_pRobot = nullptr;
  UIStreamR* m_pStream = nullptr;
};

}  // namespace SkyvaneLib
