/*
 * Implements the robot facade. Construction scans a plug-in folder for files with the extension
 * "so" and creates one owned link object. The listing calls answer from the plug-in list by index,
 * and the connection calls bind the chosen plug-in to the link and forward to it. Each call copes
 * with a link that could not be allocated by answering false, null or PROCESS_ERROR.
 */
#include "media/robot/UIRobot.h"

#include <cstring>
#include <new>

#include "foundation/TraceFunc.h"
#include "ui/core/UIManager.h"

namespace SkyvaneLib {

UIRobot::UIRobot() { Create(CPaintManagerUI::GetInstancePath() + "plugin"); }

UIRobot::UIRobot(const CStdString& pluginFolder) { Create(pluginFolder); }

void UIRobot::Create(const CStdString& pluginFolder) {
  CListPluginUI::InitClass(pluginFolder, "so");
  // A failed allocation leaves m_pProcess null; every method below checks for that instead of
  // throwing.
  m_pProcess = new (std::nothrow) UIProcessR();
}

UIRobot::~UIRobot() {
  UITraceFunc trace("UIRobot::~UIRobot");
  UITraceFunc::__Trace("Désallocation UIRobot");
  delete m_pProcess;  // its close still uses the bound plug-in
  m_pProcess = nullptr;
  CListPluginUI::FreeClass();
}

int UIRobot::GetNumConfRobot() { return CListPluginUI::GetPluginCount(); }

CStdString UIRobot::EnumConfRobot(int i) {
  CPluginUI* plugin = CListPluginUI::GetPluginAt(i);
  return plugin && plugin->IsAvailable() ? plugin->GetName() : CStdString();
}

bool UIRobot::EnumConfRobotCaptureVideo(int i) {
  CPluginUI* plugin = CListPluginUI::GetPluginAt(i);
  const StructConfigRobot* conf = plugin && plugin->IsAvailable() ? plugin->GetConfRobot() : nullptr;
  return conf && conf->captureVideo;
}

bool UIRobot::EnumConfRobotCaptureAudio(int i) {
  CPluginUI* plugin = CListPluginUI::GetPluginAt(i);
  const StructConfigRobot* conf = plugin && plugin->IsAvailable() ? plugin->GetConfRobot() : nullptr;
  return conf && conf->captureAudio;
}

// Unlike the Enum calls, this does not ask IsAvailable; it only needs index i to name a plug-in.
StructConfigRobot* UIRobot::GetConfRobot(int i) {
  CPluginUI* plugin = CListPluginUI::GetPluginAt(i);
  return plugin ? plugin->GetConfRobot() : nullptr;
}

WAVEFORMATEX UIRobot::GetFormatWave(int i) {
  CPluginUI* plugin = CListPluginUI::GetPluginAt(i);
  if (plugin) return plugin->WaveInitFormat();
  // An index without a plug-in yields an all-zero format.
  WAVEFORMATEX none;
  std::memset(&none, 0, sizeof(none));
  return none;
}

bool UIRobot::ConnectionRobot(int i) {
  if (!m_pProcess) return false;
  // The index and the list's current plug-in are recorded before the link is bound, whatever
  // connect_p returns. Any state but PROCESS_ERROR, a pending one included, counts as success.
  m_iCurrentPlugin = i;
  CListPluginUI::SetPluginCourant(i);
  m_pProcess->set_conf_p(CListPluginUI::GetPluginAt(i));
  return m_pProcess->connect_p() != PROCESS_ERROR;
}

bool UIRobot::InitRobot() {
  if (!m_pProcess || m_pProcess->init_p() == PROCESS_ERROR) return false;
  // start_p runs only when init_p left the link in PROCESS_INIT. The state is read again
  // afterwards, so a start that fails still makes the result false.
  if (m_pProcess->GetState() == PROCESS_INIT) m_pProcess->start_p();
  return m_pProcess->GetState() != PROCESS_ERROR;
}

bool UIRobot::CommandeRobot(TypeProtoCmd command, int parameter) {
  return m_pProcess && m_pProcess->commande_p(command, parameter) == PROCESS_NEW;
}

bool UIRobot::CloseRobot() {
  if (!m_pProcess) return false;
  m_pProcess->close_p();
  return true;
}

bool UIRobot::DeconnectionRobot() {
  if (!m_pProcess) return false;
  m_pProcess->disconnect_p();
  return true;
}

UIStreamR* UIRobot::GetInterfaceStream() { return m_pProcess ? m_pProcess->GetInterfaceStream() : nullptr; }

void UIRobot::PostQuit() {
  if (m_pProcess) m_pProcess->PostQuit();
}

}  // namespace SkyvaneLib
