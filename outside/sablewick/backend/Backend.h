// What a server object asks of a back-end. A back-end is made per server object by MakeBackend and lives until
// the object is destroyed. Init and Start run on the program's thread, Loop on the program's loop thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace SablewickLib {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool Init() = 0;
  virtual bool Start() = 0;
  // Serves until stopRequested() answers true; it must ask at least every 10 ms and return soon after.
  virtual bool Loop(const std::function<bool()>& stopRequested) = 0;
};

// The back-end a new server object serves with: ChooseBackend with TESSALY_RTSP and deployment.ini beside the
// program.
std::unique_ptr<Backend> MakeBackend();
// "null" serves nothing (tests that run the program set it, so no test listens on the real port); anything else
// is the RTSP back-end with the settings of the INI file at iniPath.
std::unique_ptr<Backend> ChooseBackend(const char* choice, const std::string& iniPath);
// Serves nothing: initialises, starts and waits for the stop request.
std::unique_ptr<Backend> MakeNullBackend();

}  // namespace SablewickLib
