/*
 * Plays a robot's sound stream through the wave-out refill engine: InitAudio binds the facade, its
 * stream and the plug-in's format; Open opens the device and queues the buffers; each buffer the
 * device finishes comes back through AudioDataDone, and Refill fills it through FillFromSource
 * from the stream.
 */
#include "media/robot/AudioRobot.h"

#include "media/robot/UIRobot.h"

namespace SkyvaneLib {

namespace {
const WaveOutTexts kTexts = {"CAudioRobotUI", "WaveOut Robot opened", "WaveOut Robot closed",
                             "WaveOutput Robot default"};
}  // namespace

CAudioRobotUI::CAudioRobotUI() : WaveOutEngine(kTexts) { WaveInitFormat(2, 22050, 16); }

CAudioRobotUI::~CAudioRobotUI() { Terminate(); }

long CAudioRobotUI::InitAudio(int output, int pluginIndex, void* robot) {
  outputDevice_ = output;
  m_pRobot = static_cast<UIRobot*>(robot);
  // Without a facade there is no format to read, so 1 comes back first.
  if (!m_pRobot) return 1;
  m_WaveFormat = WaveFormat(m_pRobot->GetFormatWave(pluginIndex));
  m_pStream = m_pRobot->GetInterfaceStream();
  return m_pStream ? 0 : 1;
}

long CAudioRobotUI::Open() {
  if (IsDeviceOpen()) return 1;
  const HRESULT opened = OpenDevice(outputDevice_, m_WaveFormat);
  const uint64_t bytes = BufferSize(m_WaveFormat->nAvgBytesPerSec);
  const unsigned block = m_WaveFormat->nBlockAlign;
  if (bytes == 0 || block == 0 || !CreateBuffers(bytes, bytes / block)) return 1;
  // The device's failure is returned only once the buffers exist.
  if (opened != 0) return opened;
  HRESULT r = 0;
  for (int i = 0; i < NUM_BUFFERS; ++i) r = QueueBuffer(Buffer(i));
  return r;
}

long CAudioRobotUI::AudioDataDone(uint64_t, int64_t buffer) { return Refill(reinterpret_cast<WaveBuffer*>(buffer)); }

unsigned long CAudioRobotUI::FillFromSource(char* destination, unsigned long capacity) {
  const long taken = m_pStream ? m_pStream->TakeBufferAudio(destination, capacity) : -1;
  // A negative count, or no stream (-1), fills nothing.
  return taken < 0 ? 0 : static_cast<unsigned long>(taken);
}

}  // namespace SkyvaneLib
