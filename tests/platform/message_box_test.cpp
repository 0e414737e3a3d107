// The layer's message box: a modal window of its own class that the keyboard and its button close, and the hook
// that tests answer with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat/testing.h"
#include "plat/user.h"
#include "support/Headless.h"

namespace {

class MessageBoxTest : public testsupport::HeadlessTest {};

std::vector<std::string> g_seen;

int Record(HWND, const char* text, const char* caption, UINT) {
  g_seen.push_back(std::string(caption) + ": " + text);
  return IDOK;
}

TEST_F(MessageBoxTest, EnterClosesTheBoxAndTheHookAnswersInstead) {
  // The key waits in the input queue and reaches the box once it has the focus.
  plat::testing::InjectKey(VK_RETURN, true);
  plat::testing::InjectKey(VK_RETURN, false);
  EXPECT_EQ(MessageBoxA(nullptr, "Internal Zip Error", "Tessaly", MB_OK), IDOK);
  EXPECT_EQ(FindWindowA("TessalyMessageBox", nullptr), nullptr);

  plat::testing::SetMessageBoxHook(Record);
  EXPECT_EQ(MessageBoxA(nullptr, "Internal Smtp Error", "Tessaly", MB_OK), IDOK);
  plat::testing::SetMessageBoxHook(nullptr);
  EXPECT_EQ(g_seen, std::vector<std::string>{"Tessaly: Internal Smtp Error"});
}

TEST_F(MessageBoxTest, AQuitMessageEndsTheBoxAndIsPostedAgain) {
  PostQuitMessage(3);
  EXPECT_EQ(MessageBoxA(nullptr, "text", "Tessaly", MB_OK), IDOK);
  int code = 0;
  plat::testing::PumpPending(&code);
  EXPECT_EQ(code, 3);
}

}  // namespace
