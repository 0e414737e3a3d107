// Every foundation header, for code that uses the foundation as a whole.
#pragma once

#include "foundation/Geometry.h"
#include "foundation/StdPtrArray.h"
#include "foundation/StdString.h"
#include "foundation/StdStringPtrMap.h"
#include "foundation/Sha1.h"
#include "foundation/Base64.h"
#include "foundation/OAuth.h"
#include "foundation/Zip.h"
#include "foundation/TraceFunc.h"
#include "foundation/Mutex.h"
#include "foundation/DateTime.h"
#include "foundation/Thread.h"
#include "foundation/CopyMemory.h"
#include "foundation/FileINI.h"
