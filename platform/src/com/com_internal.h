// What the layer's COM pieces share: the trace sink and the built-in busy indicator's constructor.
#pragma once

#include "plat/com.h"

namespace plat::com {

// Writes one line through the sink the host set; dropped when none is set.
void Trace(const char* line);

// Makes a busy indicator and asks it for riid.
HRESULT CreateBusyIndicator(REFIID riid, void** ppv);

}  // namespace plat::com
