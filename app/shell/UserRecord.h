// The record of the logged-in operator for the whole run (the login writes it, the main window reads it).
#pragma once

#include "appcontrols/user/InfoUser.h"

namespace SkyvaneLib {

CInfoUser& UserRecord();

}  // namespace SkyvaneLib
