// The robot plug-ins found in the plug-in folder, in name order, and the current one. Built once when the robot
// facade is created and emptied when it goes; not changed while a connection exists.
#pragma once

#include "foundation/StdPtrArray.h"
#include "foundation/StdString.h"
#include "media/robot/PluginUI.h"

namespace SkyvaneLib {

class CListPluginUI {
 public:
  // Sets the current index to -1 and searches the folder.
  static void InitClass(const CStdString& folder, const CStdString& extension);
  // Validates every file "*.<extension>" of the folder in name order; false when there is none.
  static bool RechercheFichiers(const CStdString& folder, const CStdString& extension);
  // Loads the library (kept loaded for the run), checks its identity and its name and configuration exports,
  // and lists it.
  static bool ValideFichier(const CStdString& path);
  static void FreeClass();

  static int GetPluginCount();
  // Null outside the list.
  static CPluginUI* GetPluginAt(int i);
  static void SetPluginCourant(int i);
  static int GetPluginCourant();
  // The library of the current plug-in; null when there is none.
  static HMODULE GetInstanceHandle();

  static CStdPtrArray s_ListPlugin;  // owns its CPluginUI objects
  static int s_iPluginCourant;
  static const int magic_number = ROBOT_PLUGIN_MAGIC_NUMBER;
};

}  // namespace SkyvaneLib
