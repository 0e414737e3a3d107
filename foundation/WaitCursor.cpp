/*
 * Shows the wait cursor for the object's lifetime, then restores the replaced one.
 */
#include "foundation/WaitCursor.h"

#include "plat/user.h"

namespace SkyvaneLib {

CWaitCursor::CWaitCursor() { m_hOrigCursor = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT)); }

CWaitCursor::~CWaitCursor() { ::SetCursor(m_hOrigCursor); }

}  // namespace SkyvaneLib
