#include "appcontrols/user/InfoUser.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "foundation/XMLFile.h"

using namespace SkyvaneLib;

namespace {

// The record owns its documents: copying it would delete them twice.
static_assert(!std::is_copy_constructible_v<CInfoUser> && !std::is_copy_assignable_v<CInfoUser>);

TEST(InfoUserTest, FreshRecord) {
  CInfoUser user;
  EXPECT_EQ(user.m_hWnd, nullptr);
  EXPECT_FALSE(user.m_bLogged);
  EXPECT_TRUE(user.m_sServer.IsEmpty());
  EXPECT_TRUE(user.m_sSocial.IsEmpty());
  ASSERT_NE(user.m_pXmlLogin, nullptr);
  ASSERT_NE(user.m_pXmlEvents, nullptr);
  EXPECT_NE(user.m_pXmlLogin, user.m_pXmlEvents);
  EXPECT_EQ(user.m_pXmlLogin->GetRoot(), nullptr);
  EXPECT_EQ(user.m_pXmlEvents->GetRoot(), nullptr);
  // The documents are the record's to free, loaded or not.
  const char reply[] = "<reply><user name=\"guest\"></user></reply>";
  EXPECT_NE(user.m_pXmlLogin->LoadFromStream(reinterpret_cast<const unsigned char*>(reply), sizeof reply - 1), 0);
}

}  // namespace
