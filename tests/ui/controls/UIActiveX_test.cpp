/*
 * Tests CActiveXUI, the control that hosts an OLE object in a window, against fake COM objects
 * that FakeActiveXClass registers for the fixture's lifetime. Each test adds a float control to
 * the root container of a headless 200 x 100 window. It then pumps pending work so the paint pass
 * lays the control out and creates its object, and inspects the object's call log, stored
 * rectangles and the site interfaces it was handed. LoggingNotifier writes the showactivex notice
 * into the same FakeLog the doubles use, so tests can assert where the notice falls among creation
 * steps. FakeObject::Live counts objects still alive, which checks that removing a control gives
 * back every reference.
 */
#include "ui/controls/activex/UIActiveX.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "plat/kernel.h"
#include "plat/player.h"
#include "plat/testing.h"
#include "support/TraceCapture.h"
#include "ui/controls/containers/UIContainer.h"
#include "ui/controls/support/ControlsTestKit.h"
#include "ui/controls/support/FakeActiveX.h"
#include "ui/core/UIDlgBuilder.h"
#include "ui/core/support/UiTestTree.h"

using namespace SkyvaneLib;
using uicontrols_test::Config;
using uicontrols_test::FakeLog;
using uicontrols_test::FakeObject;
using uicontrols_test::Str;

namespace {

static_assert(!std::is_copy_constructible_v<CActiveXUI> && !std::is_copy_assignable_v<CActiveXUI>);

// Writes "notify:<type>" into the doubles' log, so a test sees where the notification falls among their calls.
struct LoggingNotifier : INotifyUI {
  // Only showactivex is logged, with the sender's name appended, so the default control gives the
  // entry notify:showactivex:flash_process_login.
  void Notify(tagTNotifyUI& msg) override {
    if (msg.sType == "showactivex") FakeLog().push_back("notify:showactivex:" + std::string(msg.pSender->GetName()));
  }
};

// A 200 x 100 headless window whose root container holds the controls under test; the test doubles are
// registered while it lives.
class ActiveXTest : public uicore_test::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // An ASSERT in SetUp ends the test here, so no test body runs against a window that failed to
    // open.
    ASSERT_NE(window_.Open(200, 100), nullptr);
    root_ = new CContainerUI;
    root_->SetDelayedDestroy(false);  // a removed control goes at once
    // AttachDialog makes root_ the window's root, which gives every control added under it the
    // manager that creation needs.
    ASSERT_TRUE(window_.pm.AttachDialog(root_));
    // The notifier joins the manager, so showactivex reaches FakeLog as well as
    // window_.notifications.
    window_.pm.AddNotifier(&notifier_);
  }

  // A float control at 10,10,110,60 of the root, not created until laid out.
  CActiveXUI* AddControl(const char* clsid, const char* name = "flash_process_login") {
    auto* ax = new CActiveXUI;
    ax->SetName(name);
    ax->SetAttribute("float", "true");
    ax->SetAttribute("pos", "10,10,110,60");
    root_->Add(ax);
    // A null clsid skips the attribute, so a test can set modulename before the class id.
    if (clsid != nullptr) ax->SetAttribute("clsid", clsid);
    return ax;
  }
  CActiveXUI* AddCreated(const char* clsid = "Tessaly.TestObject") {
    CActiveXUI* ax = AddControl(clsid);
    // The pump runs the paint pass, which lays the control out and so creates its object.
    plat::testing::PumpPending();
    return ax;
  }
  static FakeObject* Object(CActiveXUI* ax) {
    IOleObject* object = nullptr;
    // On success GetControl hands out an added reference; before creation the out pointer stays
    // null.
    ax->GetControl(IID_IOleObject, reinterpret_cast<void**>(&object));
    if (object == nullptr) return nullptr;
    object->Release();  // the control keeps its own reference
    // The cast holds only while the object was made by the fake class.
    return static_cast<FakeObject*>(object);
  }
  template <class T>
  static T* Site(FakeObject* object, REFIID iid) {
    T* site = nullptr;
    // Asks the client site the control gave the object for another of its interfaces; the caller
    // owns the returned reference and must release it.
    object->clientSite->QueryInterface(iid, reinterpret_cast<void**>(&site));
    return site;
  }
  int ShowActivexCount() const {
    int n = 0;
    // Each showactivex notice marks one object created and announced.
    for (const tagTNotifyUI& msg : window_.notifications) n += msg.sType == "showactivex" ? 1 : 0;
    return n;
  }

  // Collects the framework's trace lines so tests can look for its diagnostics.
  testsupport::TraceCapture trace_;
  // Declared before window_, so it is destroyed after the window and its controls have let go of
  // their objects.
  uicontrols_test::FakeActiveXClass fakes_;
  // Declared before window_, so it outlives the manager it is registered with.
  LoggingNotifier notifier_;
  uicore_test::TestWindow window_;
  // Owned by the window once attached; the fixture keeps only a pointer.
  CContainerUI* root_ = nullptr;
};

TEST_F(ActiveXTest, CreatesOnTheFirstLayoutAndAnnouncesOnceBeforeActivation) {
  CActiveXUI* ax = AddControl("Tessaly.TestObject");
  // Delayed creation is the default, so setting the clsid only records it.
  EXPECT_TRUE(ax->IsDelayCreate());
  // The ProgID has already been turned into the fake class's CLSID.
  EXPECT_TRUE(IsEqualCLSID(ax->GetClisd(), uicontrols_test::kFakeClsid));
  // out starts non-null so the test can see GetControl clear it.
  void* out = &out;
  // E_PENDING: the class is known but no object has been made yet.
  EXPECT_EQ(ax->GetControl(IID_IUnknown, &out), E_PENDING);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(FakeObject::Live(), 0);

  plat::testing::PumpPending();  // the paint pass lays the control out
  ASSERT_EQ(FakeObject::Live(), 1);
  // The client site and host names come first, then the showactivex notice, and activation comes
  // last.
  const std::vector<std::string> expected = {"SetClientSite", "SetHostNames",
                                             "notify:showactivex:flash_process_login", "DoVerb-5"};
  EXPECT_EQ(FakeLog(), expected);
  FakeObject* object = Object(ax);
  ASSERT_NE(object, nullptr);
  // DoVerb received the control's pos in window coordinates.
  EXPECT_EQ(Str(object->verbRect), "10,10,110,60");
  // HIMETRIC at the screen's resolution, through MulDiv.
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  // The extent is the 100-pixel width in HIMETRIC; at 96 dpi, MulDiv(100, 2540, 96) rounds 2645.8
  // up to 2646.
  EXPECT_EQ(object->extent.cx, ::MulDiv(100, 2540, dpi));

  // Moving it places the same object; it is not made again.
  ax->SetAttribute("pos", "20,10,120,60");
  // NeedUpdate forces a new layout, so the new pos reaches the object.
  root_->NeedUpdate();
  plat::testing::PumpPending();
  // Still one notice: a layout after creation only moves the object.
  EXPECT_EQ(ShowActivexCount(), 1);
  EXPECT_EQ(FakeObject::Live(), 1);
  EXPECT_EQ(Str(object->posRect), "20,10,120,60");
}

TEST_F(ActiveXTest, GetControlNeedsAnOutPointerAndAnObject) {
  CActiveXUI* ax = AddControl("Tessaly.TestObject");
  // A null out pointer is refused both before and after creation.
  EXPECT_EQ(ax->GetControl(IID_IUnknown, nullptr), E_POINTER);
  plat::testing::PumpPending();
  EXPECT_EQ(ax->GetControl(IID_IUnknown, nullptr), E_POINTER);
  void* out = &out;
  // The fake object has no IDispatch; even on this failure the out pointer is cleared.
  EXPECT_EQ(ax->GetControl(IID_IDispatch, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(ax->GetControl(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // COM identity: the IUnknown must equal the object reached through IOleObject.
  EXPECT_EQ(static_cast<IOleObject*>(Object(ax)), unknown);
  unknown->Release();
}

TEST_F(ActiveXTest, ClassIdsDelayAndTheWaitForAManager) {
  // A control with no parent and no manager, used only to test class id parsing.
  CActiveXUI lone;
  // Unregistered ProgIDs, a malformed brace string, an empty string and GUID_NULL are each
  // refused, and the class id stays GUID_NULL.
  EXPECT_FALSE(lone.CreateControl("Not.Registered"));
  EXPECT_FALSE(lone.CreateControl("{6F1D2C3B-0000-4A11-9E00}"));
  EXPECT_FALSE(lone.CreateControl(""));
  EXPECT_FALSE(lone.CreateControl(GUID_NULL));
  EXPECT_TRUE(IsEqualCLSID(lone.GetClisd(), GUID_NULL));
  EXPECT_STREQ(lone.GetClass(), "ActiveXUI");
  // GetInterface answers to the control's own name and to its base class's name.
  EXPECT_EQ(lone.GetInterface("ActiveX"), &lone);
  EXPECT_EQ(lone.GetInterface("Control"), static_cast<CControlUI*>(&lone));

  // Switching delayed creation off creates at once, but only with a manager; the first layout then does.
  CActiveXUI* ax = AddControl(nullptr);
  // A lower-case braced GUID string resolves to the fake class as well, as the Live count below
  // shows.
  ax->SetAttribute("clsid", "{6f1d2c3b-0000-4a11-9e00-7e55a1a50001}");
  ax->SetAttribute("delaycreate", "true");  // already on: nothing happens
  EXPECT_EQ(FakeObject::Live(), 0);
  // With a manager present, turning the delay off creates and announces the object at once, with
  // no pump.
  ax->SetAttribute("delaycreate", "false");
  EXPECT_FALSE(ax->IsDelayCreate());
  EXPECT_EQ(FakeObject::Live(), 1);
  EXPECT_EQ(ShowActivexCount(), 1);

  // A control with no manager: CreateControl records the class and succeeds, but cannot make the
  // object yet.
  auto* later = new CActiveXUI;
  later->SetAttribute("delaycreate", "false");
  EXPECT_TRUE(later->CreateControl("Tessaly.TestObject"));
  EXPECT_EQ(FakeObject::Live(), 1);  // no manager yet: waits
  later->SetAttribute("float", "true");
  later->SetAttribute("pos", "0,70,50,90");
  // Adding the control under root_ gives it a manager, and the next layout creates it.
  root_->Add(later);
  plat::testing::PumpPending();
  EXPECT_EQ(FakeObject::Live(), 2);
  EXPECT_EQ(ShowActivexCount(), 2);
}

TEST_F(ActiveXTest, AModuleOfTheProgramFolderComesFirstAndTheRegistryIsTheFallback) {
  const std::string folder = plat::ProgramFolder();
  struct Case {
    std::string module;
    const char* origin;
    bool refused;  // a failure line names the module
  };
  // A module named bare or under the program folder supplies the object. An empty name, a module
  // without the export, and a name the folder check rejects all fall back to the registry. Only
  // the rejected names write the refusal trace.
  const Case cases[] = {
      {"ActiveXTestModule.so", "module", false},
      {folder + "ActiveXTestModule.so", "module", false},
      {"", "registry", false},
      {"ActiveXNoExportModule.so", "registry", false},
      {"missing.so", "registry", true},
      {"../bin/libplat.so", "registry", true},  // outside the folder
      {"/usr/lib/x86_64-linux-gnu/libc.so.6", "registry", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    CActiveXUI* ax = AddControl(nullptr);
    ax->SetAttribute("modulename", c.module.c_str());
    // GetModuleName returns the attribute exactly as set, even for a name that will be refused.
    EXPECT_EQ(std::string(ax->GetModuleName()), c.module);
    // With the delay on, the clsid is only recorded; the pump then creates the object through the
    // module chosen above.
    ax->SetAttribute("clsid", "Tessaly.TestObject");
    plat::testing::PumpPending();
    FakeObject* object = Object(ax);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->origin, c.origin);
    EXPECT_EQ(trace_.Contains("module \"" + c.module + "\" is not a file of the program's folder"), c.refused);
    // With delayed destroy off, removal deletes the control and frees its object before the next
    // case.
    root_->Remove(ax);
  }
  EXPECT_EQ(FakeObject::Live(), 0);
  // The factory the module handed out was given back each time.
  HMODULE module = ::LoadLibraryA((folder + "ActiveXTestModule.so").c_str());
  ASSERT_NE(module, nullptr);
  auto refs = reinterpret_cast<ULONG (*)()>(reinterpret_cast<void*>(::GetProcAddress(module, "ActiveXTestModuleRefs")));
  ASSERT_NE(refs, nullptr);
  EXPECT_EQ(refs(), 0u);
  ::FreeLibrary(module);
}

TEST_F(ActiveXTest, WindowlessObjectGetsMouseOnItsHitsAndKeysWithTheFocus) {
  CActiveXUI* ax = AddCreated();
  FakeObject* object = Object(ax);
  ASSERT_NE(object, nullptr);
  // The windowless site is the interface through which the object asks for capture and focus.
  IOleInPlaceSiteWindowless* site = Site<IOleInPlaceSiteWindowless>(object, IID_IOleInPlaceSiteWindowless);
  ASSERT_NE(site, nullptr);
  // The double is a hit on the left half of 10,10,110,60 only.
  struct Case {
    const char* what;
    UINT msg;
    int x, y;
    // Focus, mouse and capture set the control's state before the message is sent.
    bool focus, mouse, capture;
    // passed: the double's handler saw the message; handled: the control claims it.
    bool passed, handled;
  };
  // Mouse messages reach the object on a hit, or always under capture. WM_SETCURSOR,
  // WM_CONTEXTMENU and WM_HELP reach it but stay unhandled, so the window still acts on them. Keys
  // need the focus, and other messages are not forwarded.
  const Case cases[] = {
      {"move over a hit", WM_MOUSEMOVE, 20, 20, false, true, false, true, true},
      {"move over no hit", WM_MOUSEMOVE, 80, 20, false, true, false, false, false},
      {"move beside the object", WM_MOUSEMOVE, 150, 20, false, true, false, false, false},
      {"capture takes every move", WM_MOUSEMOVE, 150, 20, false, true, true, true, true},
      {"mouse disabled", WM_LBUTTONDOWN, 20, 20, false, false, false, false, false},
      {"cursor over a hit: the window still sets it", WM_SETCURSOR, 20, 20, false, true, false, true, false},
      {"cursor over no hit", WM_SETCURSOR, 80, 20, false, true, false, false, false},
      {"key without the focus", WM_KEYDOWN, 0, 0, false, true, false, false, false},
      {"key with the focus", WM_KEYDOWN, 0, 0, true, true, false, true, true},
      {"context menu anywhere", WM_CONTEXTMENU, 150, 90, false, true, false, true, false},
      {"help anywhere", WM_HELP, 0, 0, false, true, false, true, false},
      {"other messages stay with the window", WM_TIMER, 20, 20, true, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ax->SetMouseEnabled(c.mouse);
    window_.pm.SetFocus(c.focus ? ax : nullptr);
    ASSERT_EQ(ax->IsFocused(), c.focus);
    site->SetCapture(c.capture ? TRUE : FALSE);
    ::SetCursorPos(c.x, c.y);
    // Lets the state changes settle before the log is cleared, so only the handler's own calls
    // remain.
    plat::testing::PumpPending();
    FakeLog().clear();
    bool handled = false;
    const LRESULT result = ax->MessageHandler(c.msg, 0, MAKELPARAM(c.x, c.y), handled);
    // Any log entry means the double received the message.
    const bool passed = !FakeLog().empty();
    EXPECT_EQ(passed, c.passed);
    EXPECT_EQ(handled, c.handled);
    // The double answers 7 to a message it receives, and the control passes that result through; a
    // message kept back gives 0.
    EXPECT_EQ(result, c.passed ? 7 : 0);
  }
  // Restores capture off and mouse on for the checks that follow.
  site->SetCapture(FALSE);
  ax->SetMouseEnabled(true);

  // Through the window: the control is one of its manager's message filters.
  FakeLog().clear();
  LRESULT lRes = 0;
  // The manager's handler reaches the control because the control is registered as a message
  // filter; the double logs the message number in hex.
  EXPECT_TRUE(window_.pm.MessageHandler(WM_MOUSEMOVE, 0, MAKELPARAM(20, 20), lRes));
  EXPECT_EQ(FakeLog(), std::vector<std::string>{"msg 0x0200"});
  // An object that does not take the message leaves it to the window.
  object->config.messageResult = S_FALSE;
  bool handled = false;
  ax->MessageHandler(WM_MOUSEMOVE, 0, MAKELPARAM(20, 20), handled);
  EXPECT_FALSE(handled);
  site->Release();
}

TEST_F(ActiveXTest, WindowlessObjectsPaintInThePaintPassAndWindowedOnesGetAHolderWindow) {
  CActiveXUI* windowless = AddCreated();
  // A windowless object draws into the manager's own window, so that window is its host.
  EXPECT_EQ(windowless->GetHostWindow(), window_.GetHWND());
  FakeObject* flat = Object(windowless);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(Str(flat->posRect), "10,10,110,60");
  EXPECT_GT(flat->draws, 0);
  EXPECT_EQ(plat::testing::WindowPixel(window_.GetHWND(), 20, 20) & 0xFFFFFF, 0xFFFFFFu);  // its white fill
  // Outside the object's rectangle the pixel is not white, so the white at 20,20 came from the
  // object.
  EXPECT_NE(plat::testing::WindowPixel(window_.GetHWND(), 5, 5) & 0xFFFFFF, 0xFFFFFFu);
  root_->Remove(windowless);

  // From here the double asks for a window of its own.
  Config().windowless = false;
  CActiveXUI* ax = AddCreated();
  FakeObject* object = Object(ax);
  ASSERT_NE(object, nullptr);
  const HWND holder = ax->GetHostWindow();
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(holder, window_.GetHWND());
  char cls[32] = {};
  ::GetClassNameA(holder, cls, sizeof cls);
  EXPECT_STREQ(cls, "ActiveXWnd");
  // The holder is a child of the manager's window and covers the control's rectangle.
  EXPECT_EQ(::GetParent(holder), window_.GetHWND());
  RECT rc = {};
  ::GetWindowRect(holder, &rc);
  EXPECT_EQ(Str(rc), "10,10,110,60");
  EXPECT_EQ(Str(object->posRect), "0,0,100,50");  // the holder sits on the item
  EXPECT_EQ(Str(object->clipRect), "0,0,100,50");
  EXPECT_EQ(object->draws, 0);  // a windowed object paints its own window

  // The window context and the drawing context speak in the holder's coordinates too.
  auto* site = Site<IOleInPlaceSiteWindowless>(object, IID_IOleInPlaceSiteWindowless);
  ASSERT_NE(site, nullptr);
  IOleInPlaceFrame* frame = nullptr;
  // doc starts as a non-null value so the test can see GetWindowContext clear it.
  IOleInPlaceUIWindow* doc = reinterpret_cast<IOleInPlaceUIWindow*>(&rc);
  RECT pos = {}, clip = {};
  OLEINPLACEFRAMEINFO info = {};
  ASSERT_EQ(site->GetWindowContext(&frame, &doc, &pos, &clip, &info), S_OK);
  EXPECT_EQ(Str(pos), "0,0,100,50");
  EXPECT_EQ(Str(clip), "0,0,100,50");
  EXPECT_EQ(doc, nullptr);
  EXPECT_EQ(info.cb, 32u);
  EXPECT_EQ(info.hwndFrame, window_.GetHWND());
  // The frame info carries an accelerator table of one entry.
  EXPECT_NE(info.haccel, nullptr);
  EXPECT_EQ(info.cAccelEntries, 1u);
  HWND frameWindow = nullptr;
  EXPECT_EQ(frame->GetWindow(&frameWindow), S_OK);
  EXPECT_EQ(frameWindow, window_.GetHWND());
  // The frame offers no tool space and translates no accelerators.
  EXPECT_EQ(frame->RequestBorderSpace(nullptr), INPLACE_E_NOTOOLSPACE);
  EXPECT_EQ(frame->TranslateAccelerator(nullptr, 0), S_FALSE);
  frame->Release();
  // A null frame out pointer is refused.
  EXPECT_EQ(site->GetWindowContext(nullptr, &doc, &pos, &clip, &info), E_POINTER);
  HDC dc = nullptr;
  // With OLEDC_PAINTBKGND, the site fills the area before handing out the DC.
  ASSERT_EQ(site->GetDC(nullptr, OLEDC_PAINTBKGND, &dc), S_OK);
  EXPECT_EQ(site->ReleaseDC(dc), S_OK);
  EXPECT_EQ(plat::testing::WindowPixel(holder, 2, 2) & 0xFFFFFF, 0xFFFFFFu);  // filled with the window colour
  EXPECT_EQ(site->GetDC(nullptr, 0, nullptr), E_POINTER);
  site->Release();

  // Removal destroys the holder window and deactivates the object, and the trace records both
  // steps.
  root_->Remove(ax);
  EXPECT_FALSE(::IsWindow(holder));
  EXPECT_TRUE(trace_.Contains("CActiveXCtrl::OnInPlaceDeactivateEx 0x"));
  EXPECT_TRUE(trace_.Has("AX: CActiveXWnd::OnFinalMessage"));
  EXPECT_EQ(FakeObject::Live(), 0);
}

TEST_F(ActiveXTest, SiteAnswersUntilTheOwnerLetsGoAndEUnexpectedAfter) {
  CActiveXUI* ax = AddCreated();
  IOleObject* object = nullptr;
  // The test's own reference keeps the object alive after the control is removed.
  ASSERT_EQ(ax->GetControl(IID_IOleObject, reinterpret_cast<void**>(&object)), S_OK);
  auto* fake = static_cast<FakeObject*>(object);
  auto* site = Site<IOleInPlaceSiteWindowless>(fake, IID_IOleInPlaceSiteWindowless);
  auto* controlSite = Site<IOleControlSite>(fake, IID_IOleControlSite);
  auto* container = Site<IOleContainer>(fake, IID_IOleContainer);
  ASSERT_TRUE(site && controlSite && container);

  // Before any request, capture and focus both report S_FALSE.
  EXPECT_EQ(site->GetCapture(), S_FALSE);
  EXPECT_EQ(site->GetFocus(), S_FALSE);
  EXPECT_EQ(site->SetFocus(TRUE), S_OK);
  EXPECT_EQ(site->GetFocus(), S_OK);
  EXPECT_TRUE(ax->IsFocused());  // the object asked the framework for the focus
  EXPECT_EQ(site->SetCapture(TRUE), S_OK);
  EXPECT_EQ(site->GetCapture(), S_OK);
  // A windowless object has no window, so capture goes to the manager's window.
  EXPECT_EQ(::GetCapture(), window_.GetHWND());
  EXPECT_EQ(site->SetCapture(FALSE), S_OK);
  HWND hwnd = nullptr;
  EXPECT_EQ(site->GetWindow(&hwnd), S_OK);
  EXPECT_EQ(hwnd, window_.GetHWND());
  EXPECT_EQ(site->InvalidateRect(nullptr, FALSE), S_OK);
  EXPECT_EQ(controlSite->TranslateAccelerator(nullptr, 0), S_FALSE);
  IDispatch* dispatch = nullptr;
  EXPECT_EQ(controlSite->GetExtendedControl(&dispatch), E_NOINTERFACE);  // the double has no automation face
  EXPECT_TRUE(trace_.Has("AX: CActiveXCtrl::SetFocus"));

  root_->Remove(ax);  // the owner lets go; the test still holds the object and the site
  // The site still lives, because the test holds references to it.
  EXPECT_FALSE(trace_.Has("CActiveXCtrl::~CActiveXCtrl"));
  const std::vector<std::string> release = {"Close", "SetClientSite(null)"};
  // Removal ends by closing the object and then detaching its client site.
  EXPECT_EQ(std::vector<std::string>(FakeLog().end() - 2, FakeLog().end()), release);
  HDC dc = nullptr;
  IEnumUnknown* items = nullptr;
  LRESULT lResult = 0;
  BOOL noRedraw = FALSE;
  // Once the owner is gone, every listed site method answers E_UNEXPECTED, including those that
  // would hand out an object or a DC.
  const HRESULT late[] = {site->GetCapture(),
                          site->GetFocus(),
                          site->SetCapture(TRUE),
                          site->SetFocus(TRUE),
                          site->GetWindow(&hwnd),
                          site->GetDC(nullptr, 0, &dc),
                          site->ReleaseDC(nullptr),
                          site->InvalidateRect(nullptr, FALSE),
                          site->InvalidateRgn(nullptr, FALSE),
                          site->OnDefWindowMessage(WM_NULL, 0, 0, &lResult),
                          site->OnInPlaceActivateEx(&noRedraw, ACTIVATE_WINDOWLESS),
                          controlSite->GetExtendedControl(&dispatch),
                          container->EnumObjects(0, &items)};
  for (size_t i = 0; i < std::size(late); ++i) EXPECT_EQ(late[i], E_UNEXPECTED) << "call " << i;
  // EnumObjects leaves its out pointer null when it fails.
  EXPECT_EQ(items, nullptr);
  site->Release();
  controlSite->Release();
  container->Release();
  // Releasing the last references destroys the object and then the site, as the trace line
  // confirms.
  object->Release();
  EXPECT_EQ(FakeObject::Live(), 0);
  EXPECT_TRUE(trace_.Has("CActiveXCtrl::~CActiveXCtrl"));
}

TEST_F(ActiveXTest, EnumeratorYieldsTheObjectOnceUntilReset) {
  CActiveXUI* ax = AddCreated();
  FakeObject* object = Object(ax);
  auto* container = Site<IOleContainer>(object, IID_IOleContainer);
  ASSERT_NE(container, nullptr);
  IEnumUnknown* items = nullptr;
  ASSERT_EQ(container->EnumObjects(0, &items), S_OK);
  IUnknown* item = nullptr;
  // fetched starts at 9 so the test can see Next set it.
  ULONG fetched = 9;
  ASSERT_EQ(items->Next(1, &item, &fetched), S_OK);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(item, static_cast<IOleObject*>(object));
  item->Release();
  // The enumerator holds one item, so the second Next returns S_FALSE with zero fetched.
  EXPECT_EQ(items->Next(1, &item, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  // Skipping past the end still returns S_OK, and the following Next finds nothing.
  EXPECT_EQ(items->Skip(2), S_OK);
  EXPECT_EQ(items->Next(1, &item, nullptr), S_FALSE);
  // Reset rewinds to the single object.
  EXPECT_EQ(items->Reset(), S_OK);
  ASSERT_EQ(items->Next(1, &item, nullptr), S_OK);
  item->Release();
  IEnumUnknown* copy = nullptr;
  // Clone is not implemented.
  EXPECT_EQ(items->Clone(&copy), E_NOTIMPL);
  items->Release();
  container->Release();
  root_->Remove(ax);
  EXPECT_EQ(FakeObject::Live(), 0);  // the enumerator gave its reference back
}

TEST_F(ActiveXTest, CreationOrderFollowsTheObjectsStatusAndReleaseBalances) {
  struct Case {
    const char* what;
    DWORD misc;
    HRESULT initNew;
    std::vector<std::string> created;
  };
  // OLEMISC_SETCLIENTSITEFIRST moves SetClientSite ahead of InitNew, and
  // OLEMISC_INVISIBLEATRUNTIME drops DoVerb. A failing InitNew ends creation before the site, the
  // notice and activation.
  const Case cases[] = {
      {"client site first", OLEMISC_SETCLIENTSITEFIRST, S_OK,
       {"SetClientSite", "InitNew", "SetHostNames", "notify:showactivex:x", "DoVerb-5", "SetSite"}},
      {"client site after InitNew", 0, S_OK,
       {"InitNew", "SetClientSite", "SetHostNames", "notify:showactivex:x", "DoVerb-5", "SetSite"}},
      {"invisible at run time: not activated", OLEMISC_INVISIBLEATRUNTIME, S_OK,
       {"InitNew", "SetClientSite", "SetHostNames", "notify:showactivex:x", "SetSite"}},
      {"InitNew fails: creation stops", 0, E_FAIL, {"InitNew"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Config().misc = c.misc;
    Config().initNew = c.initNew;
    // Both flags stay on in every case, so InitNew and SetSite appear in the logs.
    Config().persist = true;
    Config().objectWithSite = true;
    FakeLog().clear();
    CActiveXUI* ax = AddControl("Tessaly.TestObject", "x");
    plat::testing::PumpPending();
    EXPECT_EQ(FakeLog(), c.created);
    EXPECT_NE(Object(ax), nullptr);  // held, even when the creation stopped half-way
    FakeLog().clear();
    root_->Remove(ax);
    // The release order is the same whatever stage creation reached, even when SetSite was never
    // called.
    const std::vector<std::string> released = {"SetSite(null)", "Close", "SetClientSite(null)"};
    EXPECT_EQ(FakeLog(), released);
    EXPECT_EQ(FakeObject::Live(), 0);
  }
  // One site was destroyed for each of the four cases.
  EXPECT_EQ(trace_.Count("CActiveXCtrl::~CActiveXCtrl"), 4);
}

TEST_F(ActiveXTest, TheBuilderMakesActiveXControlsFromSkins) {
  CDialogBuilder builder;
  // The ActiveX tag builds the control, but creation still waits for the window's layout.
  CControlUI* tree = builder.Create(
      "<Window><Container><ActiveX name=\"flash_update\" clsid=\"Tessaly.TestObject\" float=\"true\" "
      "pos=\"0,0,40,40\" /></Container></Window>",
      nullptr, nullptr, &window_.pm);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(FakeObject::Live(), 0);  // nothing before the window lays it out
  ASSERT_TRUE(window_.pm.AttachDialog(tree));  // the old root goes in the window's clean-up
  // root_ now points at the built tree.
  root_ = static_cast<CContainerUI*>(tree);
  CControlUI* made = window_.pm.FindControl("flash_update");
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetClass(), "ActiveXUI");
  // ActiveX is a framework tag, so its factory cannot be replaced.
  EXPECT_FALSE(CDialogBuilder::SetControlFactory("ActiveX", [] { return static_cast<CControlUI*>(nullptr); }));
  plat::testing::PumpPending();
  EXPECT_EQ(FakeObject::Live(), 1);
  ASSERT_EQ(ShowActivexCount(), 1);
  for (const tagTNotifyUI& msg : window_.notifications)
    if (msg.sType == "showactivex") {
      EXPECT_EQ(msg.pSender, made);
    }
}

// The layer's busy indicator under a skin's ProgID: it ticks while it is drawn and stops once hidden.
TEST_F(ActiveXTest, BusyIndicatorAnimatesWhileShownAndRestsWhenHidden) {
  CActiveXUI* ax = AddControl("ShockwaveFlash.ShockwaveFlash");
  ax->SetAttribute("pos", "10,10,60,60");
  plat::testing::PumpPending();
  IUnknown* player = nullptr;
  // An object exists for this ProgID, so GetControl succeeds.
  ASSERT_EQ(ax->GetControl(IID_IUnknown, reinterpret_cast<void**>(&player)), S_OK);
  player->Release();
  const HWND hwnd = window_.GetHWND();
  // Snapshot of the control's 50 x 50 area, pixel by pixel.
  auto frame = [&] {
    std::vector<uint32_t> px;
    for (int y = 10; y < 60; ++y)
      for (int x = 10; x < 60; ++x) px.push_back(plat::testing::WindowPixel(hwnd, x, y));
    return px;
  };
  const auto first = frame();
  // One tick moves the animation, so the frame changes.
  plat::testing::AdvanceClock(plat::kBusyTickMs);
  plat::testing::PumpPending();
  const auto second = frame();
  EXPECT_NE(first, second);

  // A hidden control is no longer drawn.
  ax->SetVisible(false);
  plat::testing::PumpPending();
  // Runs kBusyIdleMs / kBusyTickMs + 1 ticks, so the idle period has passed. If the idle period
  // were 1000 and the tick 100, this would be 11 ticks, or 1100 ms.
  for (unsigned t = 0; t <= plat::kBusyIdleMs; t += plat::kBusyTickMs) {
    plat::testing::AdvanceClock(plat::kBusyTickMs);
    plat::testing::PumpPending();
  }
  // Present count once at rest; five more ticks must not add to it.
  const int presents = plat::testing::PresentCount(hwnd);
  for (int i = 0; i < 5; ++i) {
    plat::testing::AdvanceClock(plat::kBusyTickMs);
    plat::testing::PumpPending();
  }
  EXPECT_EQ(plat::testing::PresentCount(hwnd), presents);  // no tick, no repaint

  ax->SetVisible(true);
  plat::testing::PumpPending();
  const auto shown = frame();
  plat::testing::AdvanceClock(plat::kBusyTickMs);
  plat::testing::PumpPending();
  EXPECT_NE(frame(), shown);  // drawing again started it again
}

}  // namespace
