#include "outside/sablewick/backend/Backend.h"

namespace SablewickLib {

std::unique_ptr<Backend> MakeBackend() { return MakeNullBackend(); }

}  // namespace SablewickLib
