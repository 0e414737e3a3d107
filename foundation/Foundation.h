// Every foundation header, for code that uses the foundation as a whole.
#pragma once

#include "foundation/StdString.h"
