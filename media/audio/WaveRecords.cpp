/*
 * Gives the wave records an all-zero starting state and manages the wave buffer's heap block,
 * whose device-visible length is kept within what was allocated; the capability wrapper is built
 * here for both the input and the output record.
 */
#include "media/audio/WaveRecords.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace SkyvaneLib {

// FromHeader turns a device's header address back into its buffer, which needs the header at
// offset 0 of a standard-layout class.
static_assert(std::is_standard_layout_v<WaveBuffer>, "a header address is its buffer's address");

WaveBuffer::WaveBuffer() { std::memset(&header_, 0, sizeof header_); }

WaveBuffer::~WaveBuffer() { FreeMemory(); }

bool WaveBuffer::Allocate(unsigned long bytes) {
  // A request for 0 bytes still allocates one, so success never leaves lpData null; the old block
  // is freed only after the new one exists, so a failed Allocate keeps the buffer as it was.
  void* block = std::calloc(bytes ? bytes : 1, 1);
  if (!block) return false;
  FreeMemory();
  header_.lpData = static_cast<char*>(block);
  header_.dwBufferLength = static_cast<DWORD>(bytes);
  capacity_ = bytes;
  return true;
}

void WaveBuffer::FreeMemory() {
  std::free(header_.lpData);
  header_.lpData = nullptr;
  header_.dwBufferLength = 0;
  capacity_ = 0;
}

void WaveBuffer::SetBufferLength(unsigned long length) {
  header_.dwBufferLength = static_cast<DWORD>(length < capacity_ ? length : capacity_);
}

bool WaveBuffer::CopyBuffer(const char* source) {
  if (!header_.lpData || !source) return false;
  std::memcpy(header_.lpData, source, header_.dwBufferLength);
  return true;
}

WaveFormat::WaveFormat() { std::memset(&format_, 0, sizeof format_); }

WaveFormatExtensible::WaveFormatExtensible() { std::memset(&format_, 0, sizeof format_); }

WaveTime::WaveTime() { std::memset(&time_, 0, sizeof time_); }

template <typename Caps>
WaveCaps<Caps>::WaveCaps() {
  std::memset(&caps_, 0, sizeof caps_);
}

template class WaveCaps<WAVEINCAPSA>;
template class WaveCaps<WAVEOUTCAPSA>;

}  // namespace SkyvaneLib
