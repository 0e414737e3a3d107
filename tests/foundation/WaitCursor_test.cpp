/*
 * Checks that CWaitCursor shows the wait cursor while it lives, that a nested one keeps it, and
 * that the earlier cursor returns when both are gone.
 */
#include "foundation/WaitCursor.h"

#include <gtest/gtest.h>

#include "plat/testing.h"
#include "plat/user.h"

using namespace SkyvaneLib;

TEST(WaitCursorTest, WaitCursorWhileAliveThenThePreviousOne) {
  plat::testing::UseHeadless();
  HCURSOR arrow = ::LoadCursor(nullptr, IDC_ARROW);
  ::SetCursor(arrow);
  {
    CWaitCursor wait;
    EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_WAIT));
    {
      CWaitCursor nested;
      EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_WAIT));
    }
    EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_WAIT));
  }
  EXPECT_EQ(::GetCursor(), arrow);
}
