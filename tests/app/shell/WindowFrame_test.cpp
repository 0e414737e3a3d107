// The frame behaviour of the borderless windows: the caption band, the rounded corners, the maximised size and
// the close command; and the busy animation's player calls.
#include <string>

#include "app/shell/ShellFrameWnd.h"
#include "app/shell/WindowFrame.h"
#include "plat/gdi.h"
#include "app/shell/support/ShellTestKit.h"
#include "support/SkinFolder.h"
#include "support/TraceCapture.h"

namespace {

using namespace shelltest;

// A small window of the program built from a skin of the test's own folder.
class FrameWindow : public CShellFrameWnd {
 public:
  explicit FrameWindow(const char* skin) : CShellFrameWnd(nullptr, skin) {}
  const char* GetWindowClassName() const override { return "FrameTestWindow"; }
  void Notify(TNotifyUI&) override {}
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_CREATE) {
      BuildSkin(true);
      return 0;
    }
    LRESULT result = 0;
    if (FrameMessage(uMsg, wParam, lParam, result)) return result;
    return DefaultMessage(uMsg, wParam, lParam);
  }
};

class WindowFrameTest : public ShellTest {
 protected:
  HWND OpenFrame(const std::string& skin) {
    skins_.Write("frame.xml", skin);
    CPaintManagerUI::SetResourcePath(skins_.path().c_str());  // the fixture's set-up chose the shipped skins
    window_ = new FrameWindow("frame.xml");
    HWND hwnd = window_->Create(nullptr, "frame", WS_POPUP | WS_VISIBLE, 0, 100, 100, 0, 0);
    ::MoveWindow(hwnd, 100, 100, 300, 200, TRUE);
    Pump();
    return hwnd;
  }
  LRESULT HitAt(HWND hwnd, int x, int y) { return ::SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(100 + x, 100 + y)); }
  testsupport::SkinFolder skins_;
  FrameWindow* window_ = nullptr;
};

const char* const kCaptionSkin =
    "<Window size=\"300,200\" caption=\"10,0,20,40\" roundcorner=\"12,12\">"
    "<VerticalLayout><HorizontalLayout height=\"40\">"
    "<Label name=\"title\" width=\"80\" text=\"Titre\"/><Button name=\"b\" width=\"40\"/>"
    "<Option name=\"o\" width=\"40\"/><Text name=\"t\" width=\"40\" text=\"x\"/><Control name=\"c\"/>"
    "</HorizontalLayout><Control /></VerticalLayout></Window>";

TEST_F(WindowFrameTest, TheCaptionBandDragsOverEverythingButButtonsOptionsAndTexts) {
  HWND hwnd = OpenFrame(kCaptionSkin);
  const struct {
    int x, y;
    LRESULT hit;
  } cases[] = {
      {40, 20, HTCAPTION},   // the label
      {100, 20, HTCLIENT},   // the button
      {140, 20, HTCLIENT},   // the option
      {163, 20, HTCLIENT},   // the text (as wide as its text, from x 160)
      {240, 20, HTCAPTION},  // a plain control
      {5, 20, HTCLIENT},     // left of the band's margin
      {285, 20, HTCLIENT},   // within the right margin
      {240, 40, HTCLIENT},   // below the band
      {240, 120, HTCLIENT},
  };
  for (const auto& c : cases) EXPECT_EQ(HitAt(hwnd, c.x, c.y), c.hit) << c.x << "," << c.y;
  // Only buttons stay clickable in the login window's band.
  RECT rc{};
  POINT pt{140 + 100, 20 + 100};
  EXPECT_EQ(CaptionHitTest(hwnd, window_->PaintManager(), MAKELPARAM(pt.x, pt.y), {"ButtonUI"}), HTCAPTION);
  (void)rc;
  ::DestroyWindow(hwnd);
}

TEST_F(WindowFrameTest, TheSkinsCornersShapeTheWindowAndNoCornersLeaveItSquare) {
  HWND hwnd = OpenFrame(kCaptionSkin);
  // The corner pixel is outside the rounded region; the middle of an edge is inside.
  EXPECT_EQ(::WindowFromPoint(POINT{100, 100}), nullptr);
  EXPECT_EQ(::WindowFromPoint(POINT{250, 100}), hwnd);
  ::DestroyWindow(hwnd);
  hwnd = OpenFrame("<Window size=\"300,200\"><Control /></Window>");
  EXPECT_EQ(::WindowFromPoint(POINT{100, 100}), hwnd);
  ::DestroyWindow(hwnd);
}

TEST_F(WindowFrameTest, MaximisingCoversTheWorkAreaAndTheCloseCommandClosesOnlyThisWindow) {
  HWND hwnd = OpenFrame(kCaptionSkin);
  MINMAXINFO info{};
  ::SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  RECT work;
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(info.ptMaxPosition.x, 0);
  EXPECT_EQ(info.ptMaxSize.x, work.right - work.left);
  EXPECT_EQ(info.ptMaxSize.y, work.bottom - work.top);
  EXPECT_EQ(::SendMessageA(hwnd, WM_NCCALCSIZE, 0, 0), 0);
  ::PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_FALSE(::IsWindow(hwnd));  // closed and deleted itself
  EXPECT_EQ(Quit(), -1);           // the program goes on
}

TEST_F(WindowFrameTest, TheBusyAnimationGetsThePlayerCalls) {
  testsupport::TraceCapture trace;
  HWND hwnd = OpenFrame(
      "<Window size=\"300,200\"><VerticalLayout><ActiveX name=\"flash_x\" "
      "clsid=\"{D27CDB6E-AE6D-11CF-96B8-444553540000}\" width=\"40\" height=\"40\"/></VerticalLayout></Window>");
  CControlUI* player = window_->PaintManager().FindControl("flash_x");
  ASSERT_NE(player, nullptr);
  StartBusyAnimation(player, kBusyMovie);
  EXPECT_TRUE(trace.Contains("skin/TessalyRes/process.swf"));
  StartBusyAnimation(window_->PaintManager().GetRoot(), kBusyMovie);  // not a player: nothing
  StartBusyAnimation(nullptr, kBusyMovie);
  ::DestroyWindow(hwnd);
}

}  // namespace
