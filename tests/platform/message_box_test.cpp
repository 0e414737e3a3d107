// The layer's message box: shown modally with its buttons, keys and owner disabled, or answered by a test's hook
// or recorder.
#include <functional>
#include <string>
#include <vector>

#include "plat/testing.h"
#include "plat/user.h"
#include "user_fixture.h"

namespace {

class MessageBoxTest : public UserTest {
 protected:
  void TearDown() override {
    plat::testing::StopRecordingMessageBoxes();
    UserTest::TearDown();
  }
  // Runs a box while `act` is fed to it from its own loop; the box's answer.
  int Run(HWND owner, UINT type, const std::function<void(HWND box)>& act) {
    plat::PostToThread(GetCurrentThreadId(), [&] {
      HWND box = FindWindowA("#32770", nullptr);
      ASSERT_NE(box, nullptr);
      act(box);
    });
    return MessageBoxA(owner, "Le fichier est introuvable.", "Information", type);
  }
  static void Click(HWND box, int x, int y) {
    RECT r;
    GetWindowRect(box, &r);
    plat::testing::InjectClick(r.left + x, r.top + y);
  }
};

TEST_F(MessageBoxTest, RecordedBoxesAnswerAtOnce) {
  plat::testing::RecordMessageBoxes(IDCANCEL);
  HWND owner = Top(10, 10, 100, 100);
  EXPECT_EQ(MessageBoxA(owner, "Texte", nullptr, MB_OKCANCEL | MB_ICONWARNING), IDCANCEL);
  const auto boxes = plat::testing::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, owner);
  EXPECT_EQ(boxes[0].text, "Texte");
  EXPECT_EQ(boxes[0].caption, "Erreur");  // the system's caption when none is given
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONWARNING));
  EXPECT_EQ(FindWindowA("#32770", nullptr), nullptr);
}

TEST_F(MessageBoxTest, KeysAnswerByTheFocusedButtonOrTheWayOut) {
  struct Case {
    UINT type;
    std::vector<UINT> keys;
    int answer;
  } cases[] = {
      {MB_OK, {VK_RETURN}, IDOK},
      {MB_OK, {VK_ESCAPE}, IDOK},
      {MB_OKCANCEL, {VK_ESCAPE}, IDCANCEL},
      {MB_OKCANCEL | MB_DEFBUTTON2, {VK_RETURN}, IDCANCEL},
      {MB_YESNO, {VK_ESCAPE, VK_TAB, VK_RETURN}, IDNO},  // no way out: Escape does nothing
      {MB_YESNOCANCEL, {VK_LEFT, VK_RETURN}, IDCANCEL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(nullptr, c.type,
                  [&](HWND) {
                    for (UINT vk : c.keys) plat::testing::InjectKey(vk, true);
                  }),
              c.answer)
        << c.type;
    EXPECT_EQ(FindWindowA("#32770", nullptr), nullptr);
  }
}

TEST_F(MessageBoxTest, TheOwnerIsDisabledWhileTheBoxIsOpenAndAClickAnswers) {
  HWND owner = Top(100, 100, 600, 400);
  bool disabledMeanwhile = false;
  RECT boxRect{};
  const int answer = Run(owner, MB_YESNO, [&](HWND box) {
    disabledMeanwhile = !IsWindowEnabled(owner);
    GetWindowRect(box, &boxRect);
    char title[32];
    GetWindowTextA(box, title, sizeof title);
    EXPECT_STREQ(title, "Information");
    // The buttons sit right-aligned at the bottom: "No" is the last one.
    Click(box, boxRect.right - boxRect.left - 14 - 44, boxRect.bottom - boxRect.top - 16);
  });
  EXPECT_EQ(answer, IDNO);
  EXPECT_TRUE(disabledMeanwhile);
  EXPECT_TRUE(IsWindowEnabled(owner));
  // Centred on its owner.
  EXPECT_NEAR((boxRect.left + boxRect.right) / 2, 400, 1);
  EXPECT_NEAR((boxRect.top + boxRect.bottom) / 2, 300, 1);
}

TEST_F(MessageBoxTest, TheCloseCommandAndAQuitEndTheBox) {
  EXPECT_EQ(Run(nullptr, MB_RETRYCANCEL, [](HWND box) { PostMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0); }), IDCANCEL);
  EXPECT_EQ(Run(nullptr, MB_OKCANCEL, [](HWND) { PostQuitMessage(3); }), IDCANCEL);
  int code = 0;
  plat::testing::PumpPending(&code);
  EXPECT_EQ(code, 3);  // the quit goes on to the caller's loop
}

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
  EXPECT_EQ(FindWindowA("#32770", nullptr), nullptr);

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
