/*
 * Wraps one plug-in library for a connection. LoadPlugin loads the file again by its path and
 * binds the fourteen exports in a fixed order, and ClosePlugin releases that reference. Each
 * forwarding method calls its bound export, or returns a fixed default when the pointer is null,
 * so callers get NONE, KO, null or 0 instead of a call. The default copy shares the handle and the
 * pointers, which lets a session work on its own copy.
 */
#include "media/robot/PluginUI.h"

#include <cstring>

#include "plat/gdi.h"

namespace SkyvaneLib {

namespace {

// Looks an entry point up; false when the library lacks it.
template <typename Fn>
bool Bind(HMODULE module, const char* name, Fn& entry) {
  // The cast through void* converts the untyped address to the entry's own function-pointer type.
  entry = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
  return entry != nullptr;
}

}  // namespace

CPluginUI::CPluginUI(const CStdString& name, const CStdString& file, int available, int loaded)
    : m_sName(name), m_sFile(file), m_bLoaded(loaded != 0), m_bAvailable(available != 0) {}

bool CPluginUI::LoadPlugin() {
  m_hModule = ::LoadLibraryA(m_sFile.GetData());
  if (!m_hModule) return false;
  // The && chain stops at the first missing export, so the names after it are never looked up.
  const bool bound = Bind(m_hModule, "MakePacket", m_pMakePacket) && Bind(m_hModule, "ProcessPacket", m_pProcessPacket) &&
                     Bind(m_hModule, "ProcessInit", m_pProcessInit) &&
                     Bind(m_hModule, "SetIdentification", m_pSetIdentification) &&
                     Bind(m_hModule, "GetBufferVideo", m_pGetBufferVideo) &&
                     Bind(m_hModule, "GetBufferAudio", m_pGetBufferAudio) &&
                     Bind(m_hModule, "GetSizeVideo", m_pGetSizeVideo) && Bind(m_hModule, "GetSizeAudio", m_pGetSizeAudio) &&
                     Bind(m_hModule, "GetConfRobot", m_pGetConfRobot) && Bind(m_hModule, "SetConfRobot", m_pSetConfRobot) &&
                     Bind(m_hModule, "WaveInitFormat", m_pWaveInitFormat) && Bind(m_hModule, "GetDocked", m_pGetDocked) &&
                     Bind(m_hModule, "GetLastVideo", m_pGetLastVideo) && Bind(m_hModule, "GetLastAudio", m_pGetLastAudio);
  if (!bound) {
    ::FreeLibrary(m_hModule);
    m_hModule = nullptr;
    return false;
  }
  // Set only after all fourteen are bound; ClosePlugin releases the library only while this is
  // true.
  m_bLoaded = true;
  return true;
}

bool CPluginUI::ClosePlugin() {
  // Both checks make the release happen once: a second call finds the flag cleared and does
  // nothing, and still answers true.
  if (m_bLoaded && m_hModule) {
    ::FreeLibrary(m_hModule);
    m_hModule = nullptr;
    m_bLoaded = false;
  }
  return true;
}

char* CPluginUI::MakePacket(TypeProtoCmd command, int parameter, int& length) {
  if (!m_pMakePacket) return nullptr;
  // The plug-in writes the byte count through the pointer; without the export the result is null
  // and length is left as the caller set it.
  return m_pMakePacket(static_cast<int>(command), parameter, &length);
}

TypeProtoRcv CPluginUI::ProcessPacket(char* bytes, int count) {
  // The default PACKET_NONE_R is also what ends the receive loop's drain of pending packets.
  return m_pProcessPacket ? static_cast<TypeProtoRcv>(m_pProcessPacket(bytes, count)) : PACKET_NONE_R;
}

TypeProtoInit CPluginUI::ProcessInit(char* bytes, int count) {
  // The default INIT_R_KO makes the connection's init fail.
  return m_pProcessInit ? static_cast<TypeProtoInit>(m_pProcessInit(bytes, count)) : INIT_R_KO;
}

void CPluginUI::SetIdentification(CStdString first, CStdString second) {
  // The strings are copies for this call, so the two pointers stay valid until the export returns.
  if (m_pSetIdentification) m_pSetIdentification(first.GetData(), second.GetData());
}

char* CPluginUI::GetTrameVideo() { return m_pGetBufferVideo ? m_pGetBufferVideo() : nullptr; }
char* CPluginUI::GetTrameAudio() { return m_pGetBufferAudio ? m_pGetBufferAudio() : nullptr; }
int CPluginUI::GetSizeVideo() { return m_pGetSizeVideo ? m_pGetSizeVideo() : 0; }
int CPluginUI::GetSizeAudio() { return m_pGetSizeAudio ? m_pGetSizeAudio() : 0; }
StructConfigRobot* CPluginUI::GetConfRobot() { return m_pGetConfRobot ? m_pGetConfRobot() : nullptr; }

void CPluginUI::SetConfRobot(StructConfigRobot* configuration) {
  if (m_pSetConfRobot) m_pSetConfRobot(configuration);
}

WAVEFORMATEX CPluginUI::WaveInitFormat() {
  WAVEFORMATEX format;
  // Zeroed first, so without the export the result is an all-zero record.
  std::memset(&format, 0, sizeof(format));
  if (m_pWaveInitFormat) {
    const RobotWaveFormat plugin = m_pWaveInitFormat();
    // A byte copy is enough because the header's static_assert ties both records to the same size.
    std::memcpy(&format, &plugin, sizeof(format));
  }
  return format;
}

// 0 means not docked, so RestartCheck goes on to its time checks.
int CPluginUI::GetDocked() { return m_pGetDocked ? m_pGetDocked() : 0; }
// With the default 0, RestartCheck sees any current calendar time as more than a second past, and
// asks for the stream again.
int64_t CPluginUI::GetLastVideo() { return m_pGetLastVideo ? m_pGetLastVideo() : 0; }
int64_t CPluginUI::GetLastAudio() { return m_pGetLastAudio ? m_pGetLastAudio() : 0; }

}  // namespace SkyvaneLib
