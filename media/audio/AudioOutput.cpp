/*
 * Plays sound taken from a CAudioFifo through the WaveOutEngine. Open opens the device, creates
 * the buffers, and queues each one after filling it from the FIFO's front. AudioDataDone then
 * passes every buffer the device hands back to Refill.
 */
#include "media/audio/AudioOutput.h"

namespace SkyvaneLib {

namespace {
const WaveOutTexts kTexts = {"CAudioOutput", "WaveOutput Device opened", "WaveOutput Device closed",
                             "WaveOutput Device  default"};
}  // namespace

CAudioOutput::CAudioOutput(const WaveFormat& format, CAudioFifo* fifo)
    : WaveOutEngine(kTexts), format_(format), fifo_(fifo) {}

CAudioOutput::~CAudioOutput() { TerminateEngine(); }

unsigned long CAudioOutput::FillFromSource(char* destination, unsigned long capacity) {
  const long taken = fifo_->TakeFront(destination, capacity);
  // A negative count from TakeFront counts as nothing taken, so the buffer gets 0 bytes.
  return taken < 0 ? 0 : static_cast<unsigned long>(taken);
}

long CAudioOutput::Open(int deviceId) {
  // A device that is already open returns 1 and is not opened again.
  if (IsDeviceOpen()) return 1;
  outputDevice_ = deviceId;
  const HRESULT opened = OpenDevice(deviceId, format_);
  const uint64_t bytes = BufferSize(format_->nAvgBytesPerSec);
  // The buffers are created before the open's result is checked; a zero size or a failed creation
  // returns 1 instead.
  if (bytes == 0 || !CreateBuffers(bytes, bytes / format_->nBlockAlign)) return 1;
  if (opened < 0) return opened;
  HRESULT r = 0;
  // Queues under the refill lock. The loop stops at the first queue result that is not 0 and
  // returns it.
  std::lock_guard<std::mutex> lock(RefillLock());
  for (int i = 0; i < NUM_BUFFERS && r == 0; ++i) {
    WaveBuffer& buffer = Buffer(i);
    if (!PutAudioData(buffer, FillFromSource(buffer.GetBuffer(), buffer.GetBufferLength()), "Open")) {
      TraceFailure("Open", __LINE__, "CAudioOutput::Open Error PutAudioData");
    }
    r = QueueBuffer(buffer);
  }
  return r;
}

// The int64_t carries the WaveBuffer's address.
long CAudioOutput::AudioDataDone(uint64_t, int64_t buffer) { return Refill(reinterpret_cast<WaveBuffer*>(buffer)); }

}  // namespace SkyvaneLib
