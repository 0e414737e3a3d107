#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "videolib/Decoder.h"
#include "videolib/Encoder.h"
#include "videolib/ReturnCode.h"

namespace MireluneLib {

// Converts one media file into another on the caller's thread; video and audio are re-encoded when a codec was
// chosen for them and otherwise copied packet by packet. Progress and abort may be used from another thread.
class Transcoder {
public:
  // Both names as the file system spells them (UTF-8), like the decoder's.
  Transcoder(const char* inputName, const char* outputName);
  ~Transcoder();
  Transcoder(const Transcoder&) = delete;
  Transcoder& operator=(const Transcoder&) = delete;

  ReturnCode chooseVideoCodec(int width, int height, double bitRate, double frameRate, const char* name);
  ReturnCode chooseAudioCodec(int sampleRate, int channels, double bitRate, const char* name,
                              AVSampleFormat format);
  ReturnCode chooseFormat(const char* shortName);
  ReturnCode transcode();
  double getCompletion() const { return completion_.load(); }
  void abort() { abort_.store(true); }

protected:
  ReturnCode copyPacket(AVPacket* packet, bool video);
  ReturnCode encodePicture();

  std::atomic<double> completion_;
  std::string inputName_;
  std::string outputName_;
  bool videoChosen_;
  int videoWidth_;
  int videoHeight_;
  double videoBitRate_;
  double videoFrameRate_;
  bool audioChosen_;
  int audioSampleRate_;
  int audioChannels_;
  int audioSampleFormat_;
  double audioBitRate_;
  std::string videoCodecName_;
  std::string audioCodecName_;
  std::string formatName_;
  bool videoNamed_;
  bool audioNamed_;
  std::atomic<bool> abort_;
  // The input is declared first so that the output is finished and closed before it goes.
  std::unique_ptr<Decoder> decoder_;
  std::unique_ptr<Encoder> encoder_;
};

}  // namespace MireluneLib
