/*
 * Tests the paint manager's resources and window settings apart from any control tree. It covers
 * the static resource path and HSL values, parent-resource chains for colours, fonts, images and
 * default attribute lists, and image loading from resources and files. It also covers opacity and
 * initial size on a real window. Static settings are reset at the end of the tests that change
 * them. The window tests register their own class, switch to headless mode and reset thread state
 * afterwards.
 */
#include "ui/core/UIManager.h"

#include <gtest/gtest.h>

#include <string>

#include "plat/gdi_testing.h"
#include "plat/testing.h"
#include "ui/core/UIControl.h"
#include "ui/core/UIRender.h"
#include "support/Images.h"
#include "support/SkinFolder.h"

using namespace SkyvaneLib;
using namespace testsupport;

namespace {

// Builds a 32-bit DIB section to hand to AddImage, with the negative height giving top-down rows;
// the bits pointer is not kept.
HBITMAP SmallBitmap(int w, int h) {
  BITMAPINFO bmi = {};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = -h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  return CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
}

TEST(PaintManagerResourcesTest, ResourcePathGetsOneSeparator) {
  struct Case {
    const char* in;
    const char* stored;
  } cases[] = {{"skin/TessalyRes", "skin/TessalyRes/"},
               {"skin/TessalyRes/", "skin/TessalyRes/"},
               {"skin\\TessalyRes\\", "skin\\TessalyRes\\"},
               {"", ""},
               {nullptr, ""}};
  // A separator is appended only when the path does not already end in one, and either kind
  // counts; empty and null both leave an empty path.
  for (const Case& c : cases) {
    CPaintManagerUI::SetResourcePath(c.in);
    EXPECT_STREQ(CPaintManagerUI::GetResourcePath(), c.stored) << (c.in ? c.in : "null");
  }
  // The path is static, so it is cleared for other tests.
  CPaintManagerUI::SetResourcePath(nullptr);
}

TEST(PaintManagerResourcesTest, ResourceChain) {
  CPaintManagerUI parent, child, grandchild;
  // child uses parent and grandchild uses child. Putting parent under grandchild would close a
  // loop and is refused, as is a manager naming itself.
  ASSERT_TRUE(child.UseParentResource(&parent));
  ASSERT_TRUE(grandchild.UseParentResource(&child));
  EXPECT_FALSE(parent.UseParentResource(&grandchild));  // a cycle
  EXPECT_FALSE(parent.UseParentResource(&parent));
  EXPECT_EQ(parent.GetParentResource(), nullptr);

  // Default colours come from the top of the chain, whatever the child holds.
  parent.SetDefaultLinkFontColor(0xFF00FF00);
  // The grandchild's own link colour is ignored; the disabled and selected colours come from the
  // top, which never set them here.
  grandchild.SetDefaultLinkFontColor(0xFF123456);
  EXPECT_EQ(grandchild.GetDefaultLinkFontColor(), 0xFF00FF00u);
  EXPECT_EQ(grandchild.GetDefaultDisabledColor(), 0xFFA7A6AAu);
  EXPECT_EQ(grandchild.GetDefaultSelectedBkColor(), 0xFFBAE4FFu);

  // Fonts: the default font of the top; custom fonts by index only from the manager itself, by name along the chain.
  parent.SetDefaultFont("DejaVu Sans", 20, true, false, false);
  EXPECT_EQ(grandchild.GetDefaultFontInfo()->iSize, 20);
  EXPECT_TRUE(grandchild.GetDefaultFontInfo()->bBold);
  EXPECT_GT(grandchild.GetDefaultFontInfo()->tm.tmHeight, 0);
  HFONT parentFont = parent.AddFont("Liberation Sans", 12, false, false, true);
  ASSERT_NE(parentFont, nullptr);
  HFONT childFont = child.AddFont("Liberation Sans", 14, false, false, false);
  ASSERT_NE(childFont, nullptr);
  // Index lookups use only the child's own list and fall back to the top's default font when out
  // of range, as -1 and 1 are with one custom font; the parent's font has no index in the child.
  EXPECT_EQ(child.GetFont(0), childFont);
  EXPECT_EQ(child.GetFont(-1), parent.GetDefaultFontInfo()->hFont);
  EXPECT_EQ(child.GetFont(1), parent.GetDefaultFontInfo()->hFont);
  EXPECT_EQ(child.GetFontIndex(parentFont), -1);
  // A lookup by name walks the chain but needs an exact, case-sensitive name and the same size and
  // style flags.
  EXPECT_EQ(child.GetFont("Liberation Sans", 12, false, false, true), parentFont);
  EXPECT_EQ(child.GetFont("Liberation Sans", 12, false, false, false), nullptr);
  EXPECT_EQ(child.GetFont("liberation sans", 12, false, false, true), nullptr);
  EXPECT_TRUE(child.FindFont(parentFont));
  EXPECT_FALSE(parent.FindFont(childFont));
  EXPECT_EQ(child.GetFontInfo(parentFont)->iSize, 12);
  EXPECT_EQ(child.GetFontInfo(static_cast<HFONT>(nullptr))->hFont, parent.GetDefaultFontInfo()->hFont);
  // Index 5 is past the end of a one-font list and fails; index 0 puts the new font first and
  // moves childFont to 1.
  EXPECT_EQ(child.AddFontAt(5, "Liberation Sans", 9, false, false, false), nullptr);
  HFONT first = child.AddFontAt(0, "Liberation Sans", 9, false, false, false);
  EXPECT_EQ(child.GetFontIndex(first), 0);
  EXPECT_EQ(child.GetFontIndex(childFont), 1);
  EXPECT_TRUE(child.RemoveFont(first));
  EXPECT_FALSE(child.RemoveFontAt(3));
  EXPECT_EQ(child.GetCustomFontCount(), 1u);

  // Images: found along the chain, removed only from the manager's own cache.
  const TImageInfo* img = parent.AddImage("shared.png", SmallBitmap(2, 2), 2, 2, false);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(grandchild.GetImage("shared.png"), img);
  EXPECT_FALSE(grandchild.RemoveImage("shared.png"));
  EXPECT_EQ(parent.GetImage("shared.png"), img);
  // A second bitmap under a cached name is dropped; the cached record answers.
  EXPECT_EQ(parent.AddImage("shared.png", SmallBitmap(3, 3), 3, 3, true), img);
  EXPECT_EQ(img->nX, 2);
  // A zero width is refused.
  EXPECT_EQ(parent.AddImage("zero.png", SmallBitmap(1, 1), 0, 1, false), nullptr);

  // Default attribute lists: the first list of a tag wins; looked up along the chain.
  parent.AddDefaultAttributeList("Button", "width=\"10\"");
  parent.AddDefaultAttributeList("Button", "width=\"20\"");
  EXPECT_STREQ(grandchild.GetDefaultAttributeList("Button"), "width=\"10\"");
  EXPECT_EQ(grandchild.GetDefaultAttributeList("Label"), nullptr);
  EXPECT_FALSE(grandchild.RemoveDefaultAttributeList("Button"));
  EXPECT_TRUE(parent.RemoveDefaultAttributeList("Button"));
  EXPECT_EQ(grandchild.GetDefaultAttributeList("Button"), nullptr);
}

class PaintManagerImagesTest : public ::testing::Test {
 protected:
  // Resources added by a test are cleared after it.
  void TearDown() override { plat::RemoveAllResources(); }
  SkinFolder dir;
};

TEST_F(PaintManagerImagesTest, ResourceTypeNeedsANumber) {
  const auto png = PngBytes(Rgba(3, 2, 0xFF0000FF));
  plat::AddResource(nullptr, "PNG", MAKEINTRESOURCE(101), png.data(), png.size());
  CPaintManagerUI pm;
  // The name is read as a number and looked up as a PNG resource with that id; 3x2 is the size of
  // the stored picture.
  const TImageInfo* img = pm.GetImageEx("101", "PNG");
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->nX, 3);
  EXPECT_EQ(img->nY, 2);
  EXPECT_STREQ(img->sResType, "PNG");
  EXPECT_EQ(pm.GetImageEx("101", "PNG", 0xFF00FF00), img);  // cached whatever the mask
  // Names that are not numbers, or numbers with no resource, give null.
  EXPECT_EQ(pm.GetImageEx("abc", "PNG"), nullptr);
  EXPECT_EQ(pm.GetImageEx("102", "PNG"), nullptr);
  EXPECT_EQ(pm.GetImage("abc"), nullptr);
  // 65637 cut to 16 bits is 101.
  EXPECT_NE(pm.GetImageEx("65637", "PNG"), nullptr);
}

TEST_F(PaintManagerImagesTest, FilesAbsoluteAndReload) {
  dir.Write("a.png", PngBytes(Rgba(4, 4, 0x00FF00FF)));
  CPaintManagerUI pm;
  const TImageInfo* img = pm.GetImageEx("a.png");
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(pm.AddImage("a.png"), img);
  EXPECT_EQ(pm.AddImage(dir.File("a.png").c_str(), nullptr, 0, 0), nullptr);  // relative to the skin folder
  // With its last argument set to 1, the same full path loads.
  EXPECT_NE(pm.AddImage(dir.File("a.png").c_str(), nullptr, 0, 1), nullptr);
  // Reloading keeps the record and takes the new picture.
  dir.Write("a.png", PngBytes(Rgba(6, 5, 0x00FF00FF)));
  pm.ReloadAllImages();
  // The record pointer is unchanged, and its width goes from 4 to 6.
  EXPECT_EQ(pm.GetImage("a.png"), img);
  EXPECT_EQ(img->nX, 6);
  EXPECT_TRUE(pm.RemoveImage("a.png"));
  EXPECT_FALSE(pm.RemoveImage("a.png"));
}

TEST(PaintManagerSettingsTest, HslIsClamped) {
  struct Case {
    short h, s, l;
    short eh, es, el;
  } cases[] = {{400, -5, 250, 360, 0, 200}, {-1, 201, 50, 0, 200, 50}, {180, 100, 100, 180, 100, 100}};
  for (const Case& c : cases) {
    CPaintManagerUI::SetHSL(true, c.h, c.s, c.l);
    short h, s, l;
    CPaintManagerUI::GetHSL(&h, &s, &l);
    EXPECT_EQ(h, c.eh);
    EXPECT_EQ(s, c.es);
    EXPECT_EQ(l, c.el);
  }
}

TEST(PaintManagerSettingsTest, HslChangeRepaintsVisibleRoots) {
  plat::testing::UseHeadless();
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "UiCoreHslTest";
  RegisterClassExA(&wc);
  HWND hwnd = CreateWindowExA(0, "UiCoreHslTest", "t", WS_POPUP | WS_VISIBLE, 0, 0, 50, 40, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(hwnd, nullptr);
  {
    CPaintManagerUI pm;
    CControlUI root;
    pm.Init(hwnd);
    pm.AttachDialog(&root);
    root.SetPos(RECT{0, 0, 30, 20});
    RECT update;
    // The window starts with nothing to repaint; an HSL change invalidates the visible root's
    // 30x20 rect.
    ValidateRect(hwnd, nullptr);
    CPaintManagerUI::SetHSL(true, 190, 100, 100);
    ASSERT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
    EXPECT_EQ(update.right, 30);
    EXPECT_EQ(update.bottom, 20);
    ValidateRect(hwnd, nullptr);
    CPaintManagerUI::SetHSL(true, 190, 100, 100);  // the same values: nothing to repaint
    EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE));
    // A hidden root is not repainted even when the values change.
    root.SetVisible(false);
    ValidateRect(hwnd, nullptr);
    CPaintManagerUI::SetHSL(true, 180, 100, 100);
    EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE));
  }
  // HSL is left at 180, 100, 100 for later tests.
  CPaintManagerUI::SetHSL(true, 180, 100, 100);
  DestroyWindow(hwnd);
  plat::testing::ResetThreadState();
}

BYTE g_lastAlpha;
int g_layeredCalls;
// Installed in place of SetLayeredWindowAttributes: records the alpha and the call count, and
// succeeds only for LWA_ALPHA.
BOOL CALLBACK RecordLayered(HWND, COLORREF, BYTE alpha, DWORD flags) {
  g_lastAlpha = alpha;
  g_layeredCalls++;
  return flags == LWA_ALPHA;
}

TEST(PaintManagerSettingsTest, OpacityThroughTheLayeredStyle) {
  plat::testing::UseHeadless();
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "UiCoreOpacityTest";
  RegisterClassExA(&wc);
  HWND hwnd = CreateWindowExA(0, "UiCoreOpacityTest", "t", WS_POPUP, 0, 0, 50, 40, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  CPaintManagerUI none;
  none.SetTransparent(128);  // no window: nothing happens
  {
    CPaintManagerUI pm;
    pm.Init(hwnd);
    plat::testing::SetBuiltinProc("SetLayeredWindowAttributes", reinterpret_cast<void*>(&RecordLayered));
    g_layeredCalls = 0;
    // 128 turns the layered style on with alpha 128; 300 turns it off but still passes 300 & 0xFF,
    // which is 44, to the call.
    pm.SetTransparent(128);
    EXPECT_TRUE(GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_EQ(g_lastAlpha, 128);
    pm.SetTransparent(300);
    EXPECT_FALSE(GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_EQ(g_lastAlpha, 300 & 0xFF);
    EXPECT_EQ(g_layeredCalls, 2);
    // Without the layered call nothing changes.
    plat::testing::SetBuiltinProc("SetLayeredWindowAttributes", nullptr);
    pm.SetTransparent(10);
    EXPECT_FALSE(GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    plat::testing::ResetBuiltinProcs();
    // The initial size sizes a window that has no root yet.
    pm.SetInitSize(80, 60);
    RECT rc;
    GetClientRect(hwnd, &rc);
    EXPECT_EQ(rc.right, 80);
    EXPECT_EQ(rc.bottom, 60);
  }
  DestroyWindow(hwnd);
  plat::testing::ResetThreadState();
}

}  // namespace
