// One robot plug-in found in the plug-in folder: its name, its file, and the 14 entry points the link binds when
// it connects. Until bound, every forwarding operation answers its default.
#pragma once

#include <cstdint>

#include "foundation/StdString.h"
#include "media/robot/RobotPlugin.h"
#include "media/robot/RobotProto.h"
#include "plat/mmsystem.h"
#include "plat/wintypes.h"

namespace SkyvaneLib {

class CListPluginUI;

class CPluginUI {
 public:
  // A copy shares the library handle and the entry points (the link's receive thread works on one).
  CPluginUI(const CPluginUI& other) = default;
  CPluginUI& operator=(const CPluginUI& other) = default;

  // Loads the library by its path (one more reference) and binds the 14 entry points in their order; at the
  // first one missing the reference is released again and the result is false.
  bool LoadPlugin();
  // Releases the reference the binding took, once; always true.
  bool ClosePlugin();

  char* MakePacket(TypeProtoCmd command, int parameter, int& length);
  TypeProtoRcv ProcessPacket(char* bytes, int count);
  TypeProtoInit ProcessInit(char* bytes, int count);
  void SetIdentification(CStdString first, CStdString second);
  char* GetTrameVideo();
  char* GetTrameAudio();
  int GetSizeVideo();
  int GetSizeAudio();
  StructConfigRobot* GetConfRobot();
  void SetConfRobot(StructConfigRobot* configuration);
  WAVEFORMATEX WaveInitFormat();
  int GetDocked();
  int64_t GetLastVideo();
  int64_t GetLastAudio();

  const CStdString& GetFileName() const { return m_sFile; }
  const CStdString& GetName() const { return m_sName; }
  bool IsAvailable() const { return m_bAvailable; }
  bool IsLoaded() const { return m_bLoaded; }
  HMODULE GetHandle() const { return m_hModule; }
  bool HasMakePacket() const { return m_pMakePacket != nullptr; }

 protected:
  friend class CListPluginUI;
  CPluginUI(const CStdString& name, const CStdString& file, int available, int loaded);

 private:
  CStdString m_sName;
  CStdString m_sFile;
  HMODULE m_hModule = nullptr;
  bool m_bLoaded = false;
  bool m_bAvailable = false;

  RobotMakePacketFn m_pMakePacket = nullptr;
  RobotProcessPacketFn m_pProcessPacket = nullptr;
  RobotProcessInitFn m_pProcessInit = nullptr;
  RobotSetIdentificationFn m_pSetIdentification = nullptr;
  RobotGetBufferFn m_pGetBufferVideo = nullptr;
  RobotGetBufferFn m_pGetBufferAudio = nullptr;
  RobotGetSizeFn m_pGetSizeVideo = nullptr;
  RobotGetSizeFn m_pGetSizeAudio = nullptr;
  RobotGetConfRobotFn m_pGetConfRobot = nullptr;
  RobotSetConfRobotFn m_pSetConfRobot = nullptr;
  RobotWaveInitFormatFn m_pWaveInitFormat = nullptr;
  RobotGetDockedFn m_pGetDocked = nullptr;
  RobotGetLastFn m_pGetLastVideo = nullptr;
  RobotGetLastFn m_pGetLastAudio = nullptr;
};

static_assert(sizeof(RobotWaveFormat) == sizeof(WAVEFORMATEX), "the plug-in's wave format is the Windows record");

}  // namespace SkyvaneLib
