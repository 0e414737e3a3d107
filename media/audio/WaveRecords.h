// The wave buffer with its memory, and thin wrappers of the wave records (format, time, device capabilities).
#pragma once

#include <cstddef>
#include <cstdint>

#include "plat/mmsystem.h"

namespace SkyvaneLib {

// A wave header with the block it describes. A device hands back the header's address, which is the buffer's:
// the header is the first member of this standard-layout class.
class WaveBuffer {
 public:
  WaveBuffer();
  ~WaveBuffer();
  // Two buffers never share one block: copying would free it twice.
  WaveBuffer(const WaveBuffer&) = delete;
  WaveBuffer& operator=(const WaveBuffer&) = delete;

  // A zero-filled block of `bytes` (replacing any previous one); the buffer length becomes bytes.
  bool Allocate(unsigned long bytes);
  void FreeMemory();

  char* GetBuffer() const { return header_.lpData; }
  unsigned long GetBufferLength() const { return header_.dwBufferLength; }
  // Kept within the allocated block, so a device never reads past it.
  void SetBufferLength(unsigned long length);
  unsigned long GetBytesRecorded() const { return header_.dwBytesRecorded; }
  void SetBytesRecorded(unsigned long bytes) { header_.dwBytesRecorded = static_cast<DWORD>(bytes); }
  unsigned long GetFlags() const { return header_.dwFlags; }
  void SetFlags(unsigned long flags) { header_.dwFlags = static_cast<DWORD>(flags); }
  unsigned long GetLoops() const { return header_.dwLoops; }
  void SetLoops(unsigned long loops) { header_.dwLoops = static_cast<DWORD>(loops); }
  WAVEHDR* GetNext() const { return header_.lpNext; }
  bool IsDone() const { return (header_.dwFlags & WHDR_DONE) != 0; }
  bool IsPrepared() const { return (header_.dwFlags & WHDR_PREPARED) != 0; }
  // Copies buffer-length bytes from source; false without memory or source.
  bool CopyBuffer(const char* source);

  static unsigned int Size() { return sizeof(WAVEHDR); }
  operator WAVEHDR*() { return &header_; }
  static WaveBuffer* FromHeader(WAVEHDR* header) { return reinterpret_cast<WaveBuffer*>(header); }

 private:
  WAVEHDR header_;
  unsigned long capacity_ = 0;
};

class WaveFormat {
 public:
  WaveFormat();
  explicit WaveFormat(const WAVEFORMATEX& format) : format_(format) {}
  static unsigned int Size() { return sizeof(WAVEFORMATEX); }
  operator WAVEFORMATEX*() { return &format_; }
  operator const WAVEFORMATEX*() const { return &format_; }
  WAVEFORMATEX* operator->() { return &format_; }
  const WAVEFORMATEX* operator->() const { return &format_; }

 private:
  WAVEFORMATEX format_;
};

class WaveFormatExtensible {
 public:
  WaveFormatExtensible();
  explicit WaveFormatExtensible(const WAVEFORMATEXTENSIBLE& format) : format_(format) {}
  static unsigned int Size() { return sizeof(WAVEFORMATEXTENSIBLE); }
  operator WAVEFORMATEXTENSIBLE*() { return &format_; }
  operator WAVEFORMATEX*() { return &format_.Format; }

 private:
  WAVEFORMATEXTENSIBLE format_;
};

class WaveTime {
 public:
  WaveTime();
  explicit WaveTime(const MMTIME& time) : time_(time) {}
  static unsigned int Size() { return sizeof(MMTIME); }
  operator MMTIME*() { return &time_; }
  unsigned int GetType() const { return time_.wType; }
  void SetType(unsigned int type) { time_.wType = type; }
  unsigned long GetTimeInfo() const { return time_.u.ms; }
  void SetTimeInfo(unsigned long value) { time_.u.ms = static_cast<DWORD>(value); }

 private:
  MMTIME time_;
};

// Both capability records share their accessors.
template <typename Caps>
class WaveCaps {
 public:
  WaveCaps();
  static unsigned int Size() { return sizeof(Caps); }
  operator Caps*() { return &caps_; }
  unsigned short GetManufacturerId() const { return caps_.wMid; }
  unsigned short GetProductId() const { return caps_.wPid; }
  unsigned int GetVersion() const { return caps_.vDriverVersion; }
  const char* GetProductName() const { return caps_.szPname; }
  unsigned long GetFormats() const { return caps_.dwFormats; }
  unsigned short GetChannels() const { return caps_.wChannels; }

 private:
  Caps caps_;
};

using WaveInCaps = WaveCaps<WAVEINCAPSA>;
using WaveOutCaps = WaveCaps<WAVEOUTCAPSA>;

}  // namespace SkyvaneLib
