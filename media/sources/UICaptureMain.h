// The interface of every video source of the live mixer. A grab hands out a whole BMP image in memory: the
// 14-byte file header, the 40-byte info header at byte 14 and the pixel rows from byte 54.
#pragma once

#include "media/MediaKinds.h"
#include "plat/wintypes.h"

namespace SkyvaneLib {

class UICaptureMain {
 public:
  UICaptureMain() = default;
  UICaptureMain(const UICaptureMain&) = default;
  UICaptureMain& operator=(const UICaptureMain&) = default;
  virtual ~UICaptureMain() = default;

  virtual EEnumTypeMedia TypeMedia() = 0;
  // The three ways to start a source; each source implements the one that fits its input. 0 is success.
  virtual long vcCaptureVideo(HWND notify, HWND owner, void* filter, char* name) = 0;
  virtual long vcCaptureVideo(HWND parent) = 0;
  virtual long vcCaptureVideo(void* data) = 0;
  // The latest picture as a whole BMP image owned by the source, valid until its next grab; null for none.
  virtual unsigned char* sgGrabData() = 0;
  // The header of the picture the last grab returned.
  virtual BITMAPINFOHEADER* sgGetSampleGrabberInfoHeader() = 0;
  virtual const char* GetFileName() = 0;
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  virtual double GetFrameRate() = 0;
  virtual int GetSampleRate() = 0;
  virtual int GetBitRate() = 0;
  virtual int GetChannelNumber() = 0;
  virtual int GetBitsPerSample() = 0;
  virtual short* sgGrabDataAudio() = 0;
  virtual unsigned long sgDataAudioSize() = 0;
  // Bytes of the image the last grab returned (headers included), so a reader never trusts the header alone.
  virtual unsigned long sgGrabDataLength() = 0;
};

// Every operation with the answer of a source that does not implement it. Sources derive from this and
// override what they offer.
class UICaptureDefault : public UICaptureMain {
 public:
  long vcCaptureVideo(HWND, HWND, void*, char*) override { return 0; }
  long vcCaptureVideo(HWND) override { return 0; }
  long vcCaptureVideo(void*) override { return 0; }
  unsigned char* sgGrabData() override { return nullptr; }
  BITMAPINFOHEADER* sgGetSampleGrabberInfoHeader() override { return nullptr; }
  const char* GetFileName() override { return nullptr; }
  int GetWidth() override { return 0; }
  int GetHeight() override { return 0; }
  double GetFrameRate() override { return 0; }
  int GetSampleRate() override { return 0; }
  int GetBitRate() override { return 0; }
  int GetChannelNumber() override { return 0; }
  int GetBitsPerSample() override { return 0; }
  short* sgGrabDataAudio() override { return nullptr; }
  unsigned long sgDataAudioSize() override { return 0; }
  unsigned long sgGrabDataLength() override { return 0; }
};

// The pixel bytes a reader may copy from a grab of `length` bytes described by `header`: biSizeImage when the
// rows the header describes fit in it and it fits in the grab; 0 when the grab must not be used.
unsigned long GrabImageBytes(const BITMAPINFOHEADER* header, unsigned long length);

}  // namespace SkyvaneLib
