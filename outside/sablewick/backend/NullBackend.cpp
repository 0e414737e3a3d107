/*
 * A back-end that serves nothing: Init and Start always succeed, and Loop only waits.
 */
#include <time.h>

#include "outside/sablewick/backend/Backend.h"

namespace SablewickLib {
namespace {

class NullBackend : public Backend {
 public:
  bool Init() override { return true; }
  bool Start() override { return true; }
  bool Loop(const std::function<bool()>& stopRequested) override {
    // Asks for the stop every 10 ms, the longest gap Backend allows; a sleep cut short just asks
    // sooner.
    const timespec step{0, 10 * 1000 * 1000};
    while (!stopRequested()) nanosleep(&step, nullptr);
    return true;
  }
};

}  // namespace

std::unique_ptr<Backend> MakeNullBackend() { return std::make_unique<NullBackend>(); }

}  // namespace SablewickLib
