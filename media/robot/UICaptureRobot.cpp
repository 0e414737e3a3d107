/*
 * Presents the robot link as a capture source. vcCaptureVideo stores the facade pointer, and every
 * getter goes through it: picture and sound come from the facade's stream store, and the audio
 * parameters come from the configuration of the facade's current plug-in. Each getter answers null
 * or 0 when the facade, the stream store, the configuration or the sound chunk is missing, so a
 * source that was never given a facade returns nothing.
 */
#include "media/robot/UICaptureRobot.h"

#include "media/robot/UIRobot.h"

namespace SkyvaneLib {

long UICaptureRobot::vcCaptureVideo(void* robot) {
  m_pRobot = static_cast<UIRobot*>(robot);
  // 0 reports success and 1 a null facade; the pointer is stored either way, so a null call also
  // clears an earlier facade.
  return m_pRobot ? 0 : 1;
}

UIStreamR* UICaptureRobot::Stream() const { return m_pRobot ? m_pRobot->GetInterfaceStream() : nullptr; }

const StructConfigRobot* UICaptureRobot::Configuration() const {
  // -1 is the facade's marker for no current plug-in, and no configuration is read then.
  if (!m_pRobot || m_pRobot->GetCurrentPlugin() == -1) return nullptr;
  return m_pRobot->GetConfRobot(m_pRobot->GetCurrentPlugin());
}

unsigned char* UICaptureRobot::sgGrabData() {
  UIStreamR* stream = Stream();
  return stream ? stream->GetBuffer() : nullptr;
}

BITMAPINFOHEADER* UICaptureRobot::sgGetSampleGrabberInfoHeader() {
  UIStreamR* stream = Stream();
  return stream ? stream->GetInfoHeader() : nullptr;
}

unsigned long UICaptureRobot::sgGrabDataLength() {
  UIStreamR* stream = Stream();
  return stream ? stream->GetBufferLength() : 0;
}

int UICaptureRobot::GetWidth() {
  UIStreamR* stream = Stream();
  return stream ? stream->GetWidth() : 0;
}

int UICaptureRobot::GetHeight() {
  UIStreamR* stream = Stream();
  return stream ? stream->GetHeight() : 0;
}

double UICaptureRobot::GetFrameRate() {
  UIStreamR* stream = Stream();
  return stream ? stream->GetFrameRate() : 0.0;
}

int UICaptureRobot::GetSampleRate() {
  const StructConfigRobot* conf = Configuration();
  return conf ? conf->samplesPerSec : 0;
}

int UICaptureRobot::GetBitRate() {
  const StructConfigRobot* conf = Configuration();
  // The product of two configuration fields: 16 bits at 22050 samples per second gives 352800.
  return conf ? conf->bitsPerSample * conf->samplesPerSec : 0;
}

int UICaptureRobot::GetChannelNumber() {
  const StructConfigRobot* conf = Configuration();
  return conf ? conf->channels : 0;
}

int UICaptureRobot::GetBitsPerSample() {
  const StructConfigRobot* conf = Configuration();
  return conf ? conf->bitsPerSample : 0;
}

short* UICaptureRobot::sgGrabDataAudio() {
  UIStreamR* stream = Stream();
  TempBufferAudio* chunk = stream ? stream->GetBufferAudio() : nullptr;
  // The chunk's bytes are handed out as 16-bit samples.
  return chunk ? reinterpret_cast<short*>(chunk->data) : nullptr;
}

unsigned long UICaptureRobot::sgDataAudioSize() {
  UIStreamR* stream = Stream();
  TempBufferAudio* chunk = stream ? stream->GetBufferAudio() : nullptr;
  // A chunk length of zero or below is reported as 0 bytes.
  return chunk && chunk->length > 0 ? static_cast<unsigned long>(chunk->length) : 0;
}

}  // namespace SkyvaneLib
