// A headless window built from an inline skin, for the tests of the controls that take input and notify:
// real input is injected and pumped, and the window's notifications are kept as "sender:type".
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "plat/testing.h"
#include "ui/core/UIDlgBuilder.h"
#include "ui/controls/support/ControlsTestKit.h"
#include "ui/core/support/UiTestTree.h"

namespace uicontrols_test {

using namespace SkyvaneLib;

class SkinWindowTest : public uicore_test::HeadlessTest {
 protected:
  // Opens the window, builds the skin (its window settings and resources included) and attaches it.
  CControlUI* Build(const char* skin, int width = 300, int height = 200) {
    if (window_.GetHWND() == nullptr && window_.Open(width, height) == nullptr) return nullptr;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(skin, nullptr, nullptr, &window_.pm);
    if (root == nullptr || !window_.pm.AttachDialog(root)) return nullptr;
    plat::testing::PumpPending();
    return root;
  }
  template <class T>
  T* Find(const char* name, const char* iface) {
    CControlUI* p = window_.pm.FindControl(name);
    return p != nullptr ? static_cast<T*>(p->GetInterface(iface)) : nullptr;
  }
  // The notifications since the last call, as "sender:type"; focus changes and timers left out.
  std::vector<std::string> Notes() {
    std::vector<std::string> notes;
    for (size_t i = seen_; i < window_.notifications.size(); i++) {
      const tagTNotifyUI& msg = window_.notifications[i];
      const char* type = msg.sType.GetData();
      if (strcmp(type, "setfocus") == 0 || strcmp(type, "killfocus") == 0 || strcmp(type, "timer") == 0) continue;
      notes.push_back(std::string(msg.pSender ? msg.pSender->GetName().GetData() : "") + ":" + type);
    }
    seen_ = window_.notifications.size();
    return notes;
  }
  const tagTNotifyUI& LastNote() const { return window_.notifications.back(); }
  void Press(int x, int y) { Input([&] { plat::testing::InjectButton(0, true, x, y); }); }
  void Release(int x, int y) { Input([&] { plat::testing::InjectButton(0, false, x, y); }); }
  void Move(int x, int y) { Input([&] { plat::testing::InjectMouseMove(x, y); }); }
  void Click(int x, int y) {
    Press(x, y);
    Release(x, y);
    // Far enough apart in time that two clicks never make a double click.
    plat::testing::AdvanceClock(1000);
  }
  void RightClick(int x, int y) {
    Input([&] { plat::testing::InjectButton(1, true, x, y); });
    Input([&] { plat::testing::InjectButton(1, false, x, y); });
    plat::testing::AdvanceClock(1000);
  }
  void Wheel(int delta, int x, int y) { Input([&] { plat::testing::InjectWheel(delta, x, y); }); }
  void Key(UINT vk) {
    Input([&] {
      plat::testing::InjectKey(vk, true);
      plat::testing::InjectKey(vk, false);
    });
  }
  uint32_t Pixel(int x, int y) { return plat::testing::WindowPixel(window_.GetHWND(), x, y) & 0xFFFFFF; }
  // How many pixels of a part of the window have this colour (0xRRGGBB).
  int CountPixels(RECT rc, uint32_t rgb) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    if (!plat::testing::ReadWindowPixels(window_.GetHWND(), px, w, h)) return -1;
    int n = 0;
    for (int y = rc.top; y < rc.bottom && y < h; y++)
      for (int x = rc.left; x < rc.right && x < w; x++) n += (px[static_cast<size_t>(y) * w + x] & 0xFFFFFF) == rgb;
    return n;
  }
  int FontHeight() { return window_.pm.GetDefaultFontInfo()->tm.tmHeight; }

  uicore_test::TestWindow window_;

 private:
  template <class F>
  void Input(F inject) {
    inject();
    plat::testing::PumpPending();
  }
  size_t seen_ = 0;
};

}  // namespace uicontrols_test
