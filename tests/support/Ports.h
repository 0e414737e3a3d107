// Loopback ports for network tests.
#pragma once

#include <cstdint>

namespace testsupport {

// A port of 127.0.0.1 that was free a moment ago: nothing listens there (a service that is down).
uint16_t ClosedLoopbackPort();

}  // namespace testsupport
