// The robot facade the main window drives: the plug-ins found in the folder "plugin" beside the program, the
// selected one, and the robot link (connection, init exchange, commands, close), with the link's stream store for
// the robot's video and sound sources.
//
// Threads: construction, listing, commands and destruction on the main thread; connection, init, close and
// disconnection also on the main window's worker threads, never two at once.
#pragma once

#include "foundation/StdString.h"
#include "media/robot/ListPluginUI.h"
#include "media/robot/UIProcessR.h"

namespace SkyvaneLib {

class UIRobot {
 public:
  // Finds the plug-ins of the folder "plugin" beside the program, then creates the link.
  UIRobot();
  // The plug-ins of another folder (tests).
  explicit UIRobot(const CStdString& pluginFolder);
  virtual ~UIRobot();
  // One facade owns its link: a copy would delete it twice.
  UIRobot(const UIRobot&) = delete;
  UIRobot& operator=(const UIRobot&) = delete;

  int GetNumConfRobot();
  // The plug-in's display name when it is available, else an empty text.
  CStdString EnumConfRobot(int i);
  bool EnumConfRobotCaptureVideo(int i);
  bool EnumConfRobotCaptureAudio(int i);
  // Through the plug-in's bound entry points: null / all zero while it is not bound.
  StructConfigRobot* GetConfRobot(int i);
  WAVEFORMATEX GetFormatWave(int i);
  int GetCurrentPlugin() const { return m_iCurrentPlugin; }

  // Selects plug-in i and asks for the connection; false when the link is in error.
  bool ConnectionRobot(int i);
  // The init exchange, then the receive thread runs; false when it failed.
  bool InitRobot();
  bool CommandeRobot(TypeProtoCmd command, int parameter);
  bool CloseRobot();
  bool DeconnectionRobot();
  UIStreamR* GetInterfaceStream();
  // A pending connection attempt gives up within about a second (shutdown).
  void PostQuit();

  StateProcess GetState() const { return m_pProcess ? m_pProcess->GetState() : PROCESS_ERROR; }

 private:
  void Create(const CStdString& pluginFolder);

  int m_iCurrentPlugin = -1;
  UIProcessR* m_pProcess = nullptr;  // owned
};

}  // namespace SkyvaneLib
