// Windows and classes: creation and destruction order, stale handles, superclassing, default handling,
// longs, properties and geometry.
#include <climits>
#include <utility>

#include "user_fixture.h"

namespace {

// Adds nothing to UserTest, so every window of class kClass logs its messages to SeenLog.
class WindowTest : public UserTest {};

// Only its address is used, as a creation parameter that the procedures can recognise.
int g_marker;

TEST_F(WindowTest, CreationSendsNcCreateThenCreateWithTheCreationParameter) {
  HWND w = CreateWindowExA(0, kClass, "title", WS_POPUP, 5, 6, 70, 80, nullptr, nullptr, nullptr, &g_marker);
  ASSERT_TRUE(w);
  // Sequence keeps only these four messages for w, so the comparison checks their relative order
  // and ignores any others.
  const std::vector<UINT> order = Sequence({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}, w);
  EXPECT_EQ(order, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
  for (UINT m : {WM_NCCREATE, WM_CREATE}) {
    auto seen = Of(m, w);
    ASSERT_EQ(seen.size(), 1u);
    // The record is only valid during the call; what matters is what it carried, checked below.
  }
  // The log was cleared in SetUp, so its first entry shows that no message reaches the procedure
  // before WM_NCCREATE.
  EXPECT_EQ(SeenLog().front().msg, static_cast<UINT>(WM_NCCREATE));
  char text[16];
  EXPECT_EQ(GetWindowTextA(w, text, sizeof text), 5);
  EXPECT_STREQ(text, "title");
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 5);
  // 86 is y 6 plus height 80; a WS_POPUP window has no frame, so its rectangle is exactly the one
  // it was given.
  EXPECT_EQ(r.bottom, 86);
  // The client size equals the window size (70 by 80) because there is no non-client area.
  EXPECT_EQ(Of(WM_SIZE, w)[0].lParam, MAKELPARAM(70, 80));
}

// The creation parameter is read while the message is handled (the record lives on the creator's stack).
LRESULT CALLBACK ParamProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Both creation messages must carry the same CREATESTRUCT; the parameter is stored at
  // WM_NCCREATE so that WM_CREATE can check the window long survived in between.
  if (msg == WM_NCCREATE || msg == WM_CREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    EXPECT_EQ(cs->lpCreateParams, &g_marker);
    EXPECT_STREQ(cs->lpszClass, "ParamWnd");
    EXPECT_EQ(cs->cx, 70);
    if (msg == WM_NCCREATE) SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  if (msg == WM_CREATE) {
    EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&g_marker));
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    // Returning -1 from WM_CREATE must make CreateWindowEx return null; the test exercises this
    // with WS_BORDER.
    if (cs->style & WS_BORDER) return -1;  // refuses creation
  }
  // Returning FALSE from WM_NCCREATE refuses creation too; a y of 99 selects this path.
  if (msg == WM_NCCREATE && reinterpret_cast<CREATESTRUCTA*>(lParam)->y == 99) return FALSE;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(WindowTest, CreationParameterAndRefusals) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ParamProc;
  wc.lpszClassName = "ParamWnd";
  RegisterClassExA(&wc);
  HWND ok = CreateWindowExA(0, "ParamWnd", "", WS_POPUP, 0, 0, 70, 10, nullptr, nullptr, nullptr, &g_marker);
  EXPECT_TRUE(IsWindow(ok));
  EXPECT_EQ(CreateWindowExA(0, "ParamWnd", "", WS_POPUP | WS_BORDER, 0, 0, 70, 10, nullptr, nullptr, nullptr,
                            &g_marker),
            nullptr);
  EXPECT_EQ(CreateWindowExA(0, "ParamWnd", "", WS_POPUP, 0, 99, 70, 10, nullptr, nullptr, nullptr, &g_marker),
            nullptr);
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  // A WS_CHILD window with no parent cannot be created.
  EXPECT_EQ(CreateWindowExA(0, kClass, "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  DestroyWindow(ok);
  UnregisterClassA("ParamWnd", nullptr);
}

TEST_F(WindowTest, DestroyOrderOwnedFirstDestroyParentFirstNcDestroyChildrenFirst) {
  HWND p = Top(0, 0, 200, 200);
  HWND c1 = Child(p, 0, 0, 50, 50);
  HWND g = Child(c1, 0, 0, 10, 10);
  HWND c2 = Child(p, 60, 0, 50, 50);
  // An owned top-level window, not a child; p's destruction must take it too.
  HWND owned = Top(300, 0, 50, 50, kClass, p);
  ASSERT_EQ(GetWindow(owned, GW_OWNER), p);
  SetFocus(g);
  SetCapture(c1);
  SetTimer(c2, 1, 100, nullptr);
  Pump();
  // Focus, capture and the timer are set up before the log is cleared, so the indices below count
  // only messages sent during destruction.
  SeenLog().clear();

  ASSERT_TRUE(DestroyWindow(p));
  // Owned window: completely gone before the owner's WM_DESTROY.
  EXPECT_LT(IndexOf(WM_NCDESTROY, owned), IndexOf(WM_DESTROY, p));
  // Focus and capture are released with their messages before the destruction messages.
  EXPECT_LT(IndexOf(WM_KILLFOCUS, g), IndexOf(WM_DESTROY, p));
  EXPECT_LT(IndexOf(WM_CAPTURECHANGED, c1), IndexOf(WM_DESTROY, p));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  struct Pair {
    HWND first, second;
    UINT msg;
  };
  const Pair pairs[] = {
      {p, c1, WM_DESTROY}, {p, c2, WM_DESTROY}, {c1, g, WM_DESTROY},           // parents first
      {g, c1, WM_NCDESTROY}, {c1, p, WM_NCDESTROY}, {c2, p, WM_NCDESTROY},     // children first
      {g, p, WM_NCDESTROY},
  };
  for (const Pair& pr : pairs) {
    // IndexOf gives -1 when a message is absent, so this check first proves the first window got
    // the message at all; only then does the ordering comparison mean anything.
    EXPECT_GE(IndexOf(pr.msg, pr.first), 0);
    EXPECT_LT(IndexOf(pr.msg, pr.first), IndexOf(pr.msg, pr.second));
  }
  // Every window's last message is its WM_NCDESTROY.
  for (HWND h : {p, c1, g, c2, owned}) {
    EXPECT_FALSE(IsWindow(h));
    int last = -1;
    // Finds the log position of the last message each destroyed window received.
    for (size_t i = 0; i < SeenLog().size(); ++i) {
      if (SeenLog()[i].hwnd == h) last = static_cast<int>(i);
    }
    EXPECT_EQ(SeenLog()[last].msg, static_cast<UINT>(WM_NCDESTROY));
  }
  plat::testing::AdvanceClock(100);
  // Pump reports that nothing was left to deliver.
  EXPECT_EQ(Pump(), 0);  // the child's timer went with it
}

TEST_F(WindowTest, StaleHandlesFailCleanlyEvenWhenTheSlotIsReused) {
  HWND old = Top(0, 0, 10, 10);
  DestroyWindow(old);
  // The fresh window may take the destroyed one's slot, but its handle must still differ from the
  // old one.
  HWND fresh = Top(0, 0, 10, 10);
  ASSERT_TRUE(IsWindow(fresh));
  EXPECT_NE(old, fresh);
  EXPECT_FALSE(IsWindow(old));
  // Every call through the stale handle fails or returns 0, instead of reaching the fresh window.
  EXPECT_EQ(GetWindowLongPtrA(old, GWLP_USERDATA), 0);
  EXPECT_EQ(SetWindowLongPtrA(old, GWLP_USERDATA, 5), 0);
  EXPECT_FALSE(SetWindowTextA(old, "x"));
  EXPECT_FALSE(ShowWindow(old, SW_SHOW));
  EXPECT_FALSE(DestroyWindow(old));
  RECT r;
  EXPECT_FALSE(GetWindowRect(old, &r));
  EXPECT_FALSE(InvalidateRect(old, nullptr, FALSE));
  EXPECT_EQ(GetParent(old), nullptr);
  // A handle of another kind is no window either.
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(LoadCursorA(nullptr, IDC_ARROW))));
}

// Plays the role of a built-in class's procedure: it answers WM_USER with 77 and WM_GETDLGCODE
// with DLGC_WANTCHARS, and leaves everything else to the default.
LRESULT CALLBACK BuiltinProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) return 77;
  if (msg == WM_GETDLGCODE) return DLGC_WANTCHARS;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}
// Holds the procedure read from the built-in class's info; SuperProc forwards every message except
// WM_GETDLGCODE to it.
WNDPROC g_superOriginal;
LRESULT CALLBACK SuperProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_GETDLGCODE) return DLGC_WANTALLKEYS;  // overridden
  return CallWindowProcA(g_superOriginal, hwnd, msg, wParam, lParam);
}

TEST_F(WindowTest, SuperclassOfABuiltinClassForwardsToItsProcedure) {
  WNDCLASSEXA builtin{};
  builtin.cbSize = sizeof builtin;
  builtin.lpfnWndProc = BuiltinProc;
  builtin.style = CS_DBLCLKS;
  builtin.lpszClassName = "TestBuiltinEdit";
  plat::RegisterBuiltinClass(builtin);
  // Used only as the hInstance that the class registrations and lookups below are keyed on.
  HINSTANCE module = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x4000));
  // The program's own class of the same name does not hide the built-in one from GetClassInfoEx.
  WNDCLASSEXA own = builtin;
  own.lpfnWndProc = RecordingProc;
  own.hInstance = module;
  RegisterClassExA(&own);

  WNDCLASSEXA wc{};
  // The lookup uses a lower-case name, so class names must match without regard to case; it must
  // also return the built-in procedure, not the program's own class.
  ASSERT_TRUE(GetClassInfoExA(module, "testbuiltinedit", &wc));
  EXPECT_EQ(wc.lpfnWndProc, BuiltinProc);
  g_superOriginal = wc.lpfnWndProc;
  wc.lpfnWndProc = SuperProc;
  wc.lpszClassName = "MySuperEdit";
  wc.hInstance = module;
  ASSERT_TRUE(RegisterClassExA(&wc));
  // A second registration with the same name and module fails.
  EXPECT_FALSE(RegisterClassExA(&wc));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

  HWND w = CreateWindowExA(0, "MySuperEdit", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, module, nullptr);
  ASSERT_TRUE(w);
  // WM_USER falls through SuperProc to BuiltinProc, and the class style copied from the built-in
  // class is kept.
  EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 77);
  EXPECT_EQ(SendMessageA(w, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
  EXPECT_EQ(GetClassLongPtrA(w, GCL_STYLE), static_cast<ULONG_PTR>(CS_DBLCLKS));
  char name[32];
  GetClassNameA(w, name, sizeof name);
  EXPECT_STREQ(name, "MySuperEdit");

  // A class cannot be unregistered while one of its windows exists.
  EXPECT_FALSE(UnregisterClassA("MySuperEdit", module));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClassA("MySuperEdit", module));
  EXPECT_FALSE(GetClassInfoExA(module, "MySuperEdit", &wc));
  UnregisterClassA("TestBuiltinEdit", module);
}

LRESULT CALLBACK UnregisteringProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCDESTROY) {
    // As the framework does: the class of the last window goes at WM_NCDESTROY, while the window is still valid.
    EXPECT_TRUE(IsWindow(hwnd));
    // The window is still valid here, and unregistering must succeed because this is the class's
    // last window.
    EXPECT_TRUE(UnregisterClassA("LastOfClass", nullptr));
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(WindowTest, LastWindowMayUnregisterItsClassAtNcDestroy) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = UnregisteringProc;
  wc.lpszClassName = "LastOfClass";
  ASSERT_TRUE(RegisterClassExA(&wc));
  HWND w = CreateWindowExA(0, "LastOfClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  DestroyWindow(w);
  EXPECT_FALSE(GetClassInfoExA(nullptr, "LastOfClass", &wc));
}

TEST_F(WindowTest, DefaultHandling) {
  // The 800 by 560 work area is the area the maximise case must fill.
  const RECT work{0, 0, 800, 560};
  plat::testing::SetWorkArea(work);
  struct Case {
    const char* name;
    std::function<void(HWND)> act;
    std::function<void(HWND)> check;
  };
  const Case cases[] = {
      {"WM_CLOSE destroys", [](HWND w) { SendMessageA(w, WM_CLOSE, 0, 0); },
       [](HWND w) { EXPECT_FALSE(IsWindow(w)); }},
      {"SC_CLOSE closes", [](HWND w) { SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0); },
       [](HWND w) {
         EXPECT_FALSE(IsWindow(w));
         // The log is not filtered by window, and it shows WM_CLOSE before WM_DESTROY.
         EXPECT_EQ(Sequence({WM_CLOSE, WM_DESTROY}), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
       }},
      {"SC_MAXIMIZE fills the work area",
       [](HWND w) { SendMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0); },
       [work](HWND w) {
         RECT r;
         GetWindowRect(w, &r);
         EXPECT_TRUE(IsZoomed(w));
         EXPECT_EQ(r.right, work.right);
         EXPECT_EQ(r.bottom, work.bottom);
         EXPECT_EQ(Of(WM_SIZE, w).back().wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
       }},
      {"SC_MINIMIZE empties the client area",
       [](HWND w) { SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0); },
       [](HWND w) {
         RECT r;
         GetClientRect(w, &r);
         EXPECT_TRUE(IsIconic(w));
         // A minimised window has an empty client rectangle.
         EXPECT_EQ(r.right, 0);
       }},
      {"SC_RESTORE after maximise",
       [](HWND w) {
         SendMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
         SendMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0);
       },
       [](HWND w) {
         RECT r;
         GetWindowRect(w, &r);
         EXPECT_FALSE(IsZoomed(w));
         // Restore puts back the original 10..110 span that Top gave the window.
         EXPECT_EQ(r.left, 10);
         EXPECT_EQ(r.right, 110);
       }},
      {"hit test", [](HWND) {},
       [](HWND w) {
         EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(50, 50)), HTCLIENT);
         // Hit-test points are in screen coordinates: (50,50) lies inside the window at 10,20,
         // while (5,5) lies outside it.
         EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(5, 5)), HTNOWHERE);
       }},
      {"right button up asks for the context menu in screen coordinates",
       [](HWND w) { SendMessageA(w, WM_RBUTTONUP, 0, MAKELPARAM(3, 4)); },
       [](HWND w) {
         auto cm = Of(WM_CONTEXTMENU, w);
         ASSERT_EQ(cm.size(), 1u);
         EXPECT_EQ(cm[0].wParam, reinterpret_cast<WPARAM>(w));
         // Client point (3,4) plus the window origin (10,20) gives the screen point (13,24).
         EXPECT_EQ(cm[0].lParam, MAKELPARAM(13, 24));
       }},
      {"print becomes print-client",
       [](HWND w) { SendMessageA(w, WM_PRINT, 0x1234, PRF_CLIENT | PRF_NONCLIENT); },
       [](HWND w) {
         auto pc = Of(WM_PRINTCLIENT, w);
         ASSERT_EQ(pc.size(), 1u);
         // The wParam is passed through to WM_PRINTCLIENT unchanged.
         EXPECT_EQ(pc[0].wParam, 0x1234u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND w = Top(10, 20, 100, 100);
    SeenLog().clear();
    c.act(w);
    c.check(w);
    // The close cases have already destroyed the window.
    if (IsWindow(w)) DestroyWindow(w);
  }
}

TEST_F(WindowTest, SetCursorAsksTheParentFirstThenUsesTheClassCursor) {
  HWND p = Top(0, 0, 100, 100);
  HWND c = Child(p, 10, 10, 20, 20);
  // The cursor is cleared first, so an unchanged cursor afterwards proves no one set one.
  SetCursor(nullptr);
  Answers().push_back({p, WM_SETCURSOR, TRUE});
  SeenLog().clear();
  EXPECT_TRUE(SendMessageA(c, WM_SETCURSOR, reinterpret_cast<WPARAM>(c), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  // Two WM_SETCURSOR messages are logged: the child's default handling passes the message up to
  // its parent, which answers TRUE and ends the search.
  EXPECT_EQ(Sequence({WM_SETCURSOR}).size(), 2u);
  EXPECT_EQ(SeenLog().back().hwnd, p);
  EXPECT_EQ(GetCursor(), nullptr);  // the parent took it
  Answers().clear();
  // With no answer set, the parent falls back to default handling, and the child then sets its
  // class cursor, IDC_ARROW, from Register.
  EXPECT_TRUE(SendMessageA(c, WM_SETCURSOR, reinterpret_cast<WPARAM>(c), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
}

TEST_F(WindowTest, LongsPropertiesRelationsAndCoordinates) {
  HWND p = Top(100, 50, 300, 200);
  HWND a = Child(p, 10, 20, 50, 50);
  HWND b = Child(p, 70, 20, 50, 50);
  // Longs and extra bytes.
  EXPECT_EQ(SetWindowLongPtrA(a, 8, 0x1122334455667788), 0);
  EXPECT_EQ(GetWindowLongPtrA(a, 8), 0x1122334455667788);
  // An 8-byte read at offset 9 would end at byte 17.
  EXPECT_EQ(GetWindowLongPtrA(a, 9), 0);  // past the 16 extra bytes
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  EXPECT_TRUE(GetWindowLongA(a, GWL_STYLE) & WS_CHILD);
  EXPECT_EQ(GetWindowLongPtrA(a, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(RecordingProc));
  // Properties, names without case.
  int data;
  // Properties belong to one window, and their names match without regard to case.
  EXPECT_TRUE(SetPropA(a, "WndX", &data));
  EXPECT_EQ(GetPropA(a, "wndx"), &data);
  EXPECT_EQ(GetPropA(b, "WndX"), nullptr);
  EXPECT_EQ(RemovePropA(a, "WNDX"), &data);
  EXPECT_EQ(GetPropA(a, "WndX"), nullptr);
  // Relations: the newest child is on top.
  EXPECT_EQ(GetParent(a), p);
  // The newest child, b, comes first in the z-order until SetWindowPos raises a.
  EXPECT_EQ(GetWindow(p, GW_CHILD), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
  EXPECT_EQ(GetAncestor(a, GA_ROOT), p);
  EXPECT_TRUE(IsChild(p, a));
  EXPECT_FALSE(IsChild(a, p));
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(p, GW_CHILD), a);
  // Coordinates.
  POINT pt{1, 2};
  ClientToScreen(a, &pt);
  // a sits at (10,20) in p's client area and p is at (100,50) on screen, so (1,2) becomes
  // (111,72).
  EXPECT_EQ(pt.x, 111);
  EXPECT_EQ(pt.y, 72);
  ScreenToClient(b, &pt);
  // b's screen origin x is 100 + 70 = 170.
  EXPECT_EQ(pt.x, 111 - 170);
  POINT pts[2] = {{0, 0}, {5, 5}};
  MapWindowPoints(a, b, pts, 2);
  // a's origin is at screen x 110 and b's at 170, so a's x of 5 becomes 5 - 60 in b.
  EXPECT_EQ(pts[1].x, 5 - 60);
  RECT r;
  GetWindowRect(b, &r);
  EXPECT_EQ(r.left, 170);
  EXPECT_EQ(r.top, 70);
  GetClientRect(b, &r);
  EXPECT_EQ(r.right, 50);
  MoveWindow(b, 0, 0, 30, 40, TRUE);
  GetWindowRect(b, &r);
  // MoveWindow takes coordinates in the parent's client area, so x 0 is screen x 100.
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.bottom - r.top, 40);
  RECT adj{0, 0, 100, 100};
  AdjustWindowRectEx(&adj, WS_POPUP, FALSE, 0);
  EXPECT_EQ(adj.top, 0);  // no non-client area
  // Enable state.
  EXPECT_FALSE(EnableWindow(a, FALSE));
  EXPECT_FALSE(IsWindowEnabled(a));
  EXPECT_TRUE(EnableWindow(a, TRUE));
}

}  // namespace

TEST_F(WindowTest, ATopLevelWindowGivenAHiddenParentLeavesTheScreenUntilItHasNoneAgain) {
  // This window lacks WS_VISIBLE, so it stays hidden.
  HWND hidden = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND main = Top(100, 100, 200, 150);
  ASSERT_TRUE(IsWindowVisible(main));
  // SetParent returns the previous parent, which is null for a top-level window.
  EXPECT_EQ(SetParent(main, hidden), nullptr);
  EXPECT_EQ(GetParent(main), hidden);
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_TRUE(GetWindowLongA(main, GWL_STYLE) & WS_VISIBLE);  // its own style is kept
  // Input no longer finds it.
  SeenLog().clear();
  // The click lands inside main's screen rectangle.
  plat::testing::InjectClick(150, 150);
  Pump();
  EXPECT_TRUE(Of(WM_LBUTTONDOWN, main).empty());
  EXPECT_EQ(SetParent(main, hidden), hidden);  // parked again under the same one
  EXPECT_EQ(SetParent(main, nullptr), hidden);
  EXPECT_TRUE(IsWindowVisible(main));
  plat::testing::InjectClick(150, 150);
  Pump();
  EXPECT_EQ(Of(WM_LBUTTONDOWN, main).size(), 1u);
}

// A top-level window's pixels are allocated whole: it is never larger than the screen, at creation or when
// sized, while a child (drawn into its top-level's pixels) keeps the size it is given. A window whose pixels
// cannot be had is not created, and a size they cannot take is refused with the window left as it was.
TEST_F(WindowTest, TopLevelWindowsKeepToTheScreensSize) {
  // The screen size also caps the largest size a window can be tracked to.
  plat::testing::SetScreenSize(1280, 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CXMAXTRACK), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYMAXTRACK), 1024);
  auto size = [](HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return std::pair<LONG, LONG>(r.right - r.left, r.bottom - r.top);
  };
  auto pixels = [](HWND w) {
    std::vector<uint32_t> px;
    int width = 0, height = 0;
    plat::testing::ReadWindowPixels(w, px, width, height);
    return std::pair<LONG, LONG>(width, height);
  };
  using Size = std::pair<LONG, LONG>;
  // An INT_MAX size is clamped to the screen, and the pixel buffer matches the clamped size.
  HWND top = Top(10, 10, INT_MAX, INT_MAX);
  ASSERT_TRUE(top);
  EXPECT_EQ(size(top), Size(1280, 1024));
  EXPECT_EQ(pixels(top), Size(1280, 1024));
  EXPECT_TRUE(SetWindowPos(top, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER));
  EXPECT_TRUE(SetWindowPos(top, nullptr, 0, 0, 20000, 20000, SWP_NOMOVE | SWP_NOZORDER));
  EXPECT_EQ(size(top), Size(1280, 1024));
  // Only the height is out of range, so only the height is clamped.
  EXPECT_TRUE(MoveWindow(top, 5, 5, 300, INT_MAX, TRUE));
  EXPECT_EQ(size(top), Size(300, 1024));
  HWND child = Child(top, 0, 0, 5000, 5000);
  ASSERT_TRUE(child);
  EXPECT_EQ(size(child), Size(5000, 5000));

  // A screen larger than any pixels a window may hold.
  plat::testing::SetScreenSize(20000, 20000);
  SetLastError(0);
  // A screen-sized top-level window of 20000 by 20000 is refused with ERROR_NOT_ENOUGH_MEMORY.
  EXPECT_EQ(Top(0, 0, 20000, 20000), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  // The same size is refused on resize too, and both the window and its pixels keep their previous
  // 300 by 1024.
  EXPECT_FALSE(SetWindowPos(top, nullptr, 0, 0, 20000, 20000, SWP_NOMOVE | SWP_NOZORDER));
  EXPECT_EQ(size(top), Size(300, 1024));
  EXPECT_EQ(pixels(top), Size(300, 1024));
  EXPECT_TRUE(SetWindowPos(top, nullptr, 0, 0, 2000, 1500, SWP_NOMOVE | SWP_NOZORDER));
  EXPECT_EQ(pixels(top), Size(2000, 1500));
  // The screen is left at 1920 by 1080 rather than at the oversized test value.
  plat::testing::SetScreenSize(1920, 1080);
}
