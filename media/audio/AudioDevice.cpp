/*
 * Ties the capture and playback engines of the sound-card source to one FIFO. Open creates the
 * input and starts recording before the output exists; the other calls forward to whichever
 * engines are present. Terminate frees them only when neither device was left behind.
 */
#include "media/audio/AudioDevice.h"

namespace SkyvaneLib {

CAudioDeviceUI::CAudioDeviceUI() : fifo_("CAudioDeviceUI") { WaveInitFormat(2, 22050, 16); }

CAudioDeviceUI::~CAudioDeviceUI() { Terminate(); }

long CAudioDeviceUI::InitAudio(int inputDevice, int outputDevice) {
  inputDevice_ = inputDevice;
  outputDevice_ = outputDevice;
  return 0;
}

long CAudioDeviceUI::Open() {
  input_ = std::make_unique<CAudioInput>(&fifo_, m_WaveFormat);
  // A failure leaves any engine already made in place; Terminate frees it.
  if (input_->Open(inputDevice_) != 0) return 1;
  if (input_->Device().Start() != 0) return 1;
  output_ = std::make_unique<CAudioOutput>(m_WaveFormat, &fifo_);
  if (output_->Open(outputDevice_) != 0) return 1;
  return 0;
}

long CAudioDeviceUI::Play() {
  long result = 1;
  if (output_) result = output_->Play();
  // With an input present, its start result is returned in place of the output's; 1 when neither
  // engine exists.
  if (input_) result = input_->Device().Start();
  return result;
}

long CAudioDeviceUI::Pause() {
  long result = 1;
  if (output_) result = output_->Pause();
  if (input_) result = input_->Device().Pause();
  return result;
}

void CAudioDeviceUI::Playstop() {
  if (output_) output_->Terminate();
  if (input_) input_->Close();
}

void CAudioDeviceUI::Terminate() {
  if (DeviceLeftBehind()) return;  // both halves and the FIFO stay for the device's thread
  output_.reset();
  input_.reset();
  fifo_.Clear();
}

bool CAudioDeviceUI::DeviceLeftBehind() const {
  return (output_ && output_->DeviceLeftBehind()) || (input_ && input_->DeviceLeftBehind());
}

// All bits are set when there is no output.
unsigned int CAudioDeviceUI::GetIdWaveOut() { return output_ ? output_->EngineDeviceId() : ~0u; }

WaveStatus CAudioDeviceUI::GetDeviceStatus() { return output_ ? output_->EngineStatus() : WAVE_STATUS_CLOSED; }

void CAudioDeviceUI::SetVolume(float percent) {
  if (output_) output_->SetVolume(percent);
}

}  // namespace SkyvaneLib
