// The layer's busy indicator on its own: its frames, the player calls it takes, and what it answers before a
// container activates it (ticking under a container is tested with the ActiveX host).
#include "com/busy_indicator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Surface.h"

namespace {

// One function-local list shared by every test; Collect appends each trace line the sink receives,
// and the test that reads it clears it first.
std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}
void Collect(const char* line) { Lines().push_back(line); }

// Creates the player class for the asked interface; EXPECT rather than ASSERT because ASSERT_EQ
// can only be used in functions returning void, so callers check the pointer for null.
template <class T>
T* Make(REFIID iid) {
  T* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_ShockwaveFlash, nullptr, CLSCTX_ALL, iid, reinterpret_cast<void**>(&p)), S_OK);
  return p;
}

constexpr uint32_t kHead = 0x2980B9;  // RGB(41, 128, 185) as 0xRRGGBB
// The lighter colour the wide sweep paints as the track's frame.
constexpr uint32_t kTail = 0xD6E4F0;

TEST(BusyIndicatorTest, SquareBoundsSpinAndWideBoundsSweep) {
  testsupport::Surface square(40, 40, 0xFF000000);
  plat::com::PaintBusyFrame(square.dc(), RECT{0, 0, 40, 40}, 0);
  EXPECT_EQ(square.Rgb(20, 20), 0u);      // the middle stays as it was
  EXPECT_EQ(square.Rgb(20, 5), kHead);    // frame 0: the head dot at the top
  EXPECT_NE(square.Rgb(35, 20), kHead);   // the dot a quarter turn on has faded
  testsupport::Surface next(40, 40, 0xFF000000);
  plat::com::PaintBusyFrame(next.dc(), RECT{0, 0, 40, 40}, 3);
  EXPECT_EQ(next.Rgb(35, 20), kHead);     // three frames later the head is there

  testsupport::Surface wide(120, 20, 0xFF000000);
  // The block's left edge is -30 + 5 x frame: frame 10 gives x 20 to 49, so x 20 is the head and x
  // 60 still black; frame 16 gives 50 to 79, the other way round.
  plat::com::PaintBusyFrame(wide.dc(), RECT{0, 0, 120, 20}, 10);
  EXPECT_EQ(wide.Rgb(0, 0), kTail);       // the track's frame
  EXPECT_EQ(wide.Rgb(20, 10), kHead);     // the block: 30 wide, 5 per frame, from -30
  EXPECT_EQ(wide.Rgb(60, 10), 0u);
  // Reset so pixels left from frame 10 cannot satisfy the frame 16 checks.
  wide.Fill(0xFF000000);
  plat::com::PaintBusyFrame(wide.dc(), RECT{0, 0, 120, 20}, 16);
  EXPECT_EQ(wide.Rgb(20, 10), 0u);
  EXPECT_EQ(wide.Rgb(60, 10), kHead);

  testsupport::Surface flat(10, 10, 0xFF000000);
  plat::com::PaintBusyFrame(flat.dc(), RECT{5, 5, 5, 9}, 0);  // empty bounds draw nothing
  // right staying 0 is read as nothing painted.
  EXPECT_EQ(flat.Changed(0xFF000000).right, 0);
}

TEST(BusyIndicatorTest, TakesThePlayerCallsAndSaysOnceThatItPlaysNoMovie) {
  Lines().clear();
  // Routes trace lines into Lines() for the count below; reset to null at the end of the test.
  plat::SetComTraceSink(&Collect);
  IUnknown* unknown = Make<IUnknown>(IID_IUnknown);
  ASSERT_NE(unknown, nullptr);
  IShockwaveFlash* player = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IShockwaveFlash, reinterpret_cast<void**>(&player)), S_OK);
  BSTR mode = SysAllocString(u"Transparent");
  BSTR movie = SysAllocString(u"/opt/tessaly/skin/TessalyRes/process.swf");
  BSTR always = SysAllocString(u"always");
  BSTR request = SysAllocString(u"<invoke name=\"setButtonText\" returntype=\"xml\"></invoke>");
  EXPECT_EQ(player->put_WMode(mode), S_OK);
  EXPECT_EQ(player->put_Movie(movie), S_OK);
  EXPECT_EQ(player->DisableLocalSecurity(), S_OK);
  EXPECT_EQ(player->put_AllowScriptAccess(always), S_OK);
  // answer starts non-null so the check below shows CallFunction writes null into it.
  BSTR answer = movie;
  EXPECT_EQ(player->CallFunction(request, &answer), S_OK);
  EXPECT_EQ(answer, nullptr);
  EXPECT_EQ(player->CallFunction(request, nullptr), E_POINTER);
  // A second put_Movie of the same movie must add no trace line: exactly one line is expected,
  // naming the path.
  EXPECT_EQ(player->put_Movie(movie), S_OK);
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_NE(Lines()[0].find("no movie"), std::string::npos);
  EXPECT_NE(Lines()[0].find("/opt/tessaly/skin/TessalyRes/process.swf"), std::string::npos);
  for (BSTR b : {mode, movie, always, request}) SysFreeString(b);
  player->Release();
  unknown->Release();
  plat::SetComTraceSink(nullptr);
}

TEST(BusyIndicatorTest, AnswersItsContainerBeforeActivation) {
  IOleObject* object = Make<IOleObject>(IID_IOleObject);
  ASSERT_NE(object, nullptr);
  DWORD misc = 0;
  ASSERT_EQ(object->GetMiscStatus(DVASPECT_CONTENT, &misc), S_OK);
  EXPECT_NE(misc & OLEMISC_SETCLIENTSITEFIRST, 0u);
  EXPECT_EQ(misc & OLEMISC_INVISIBLEATRUNTIME, 0u);
  RECT rc = {0, 0, 40, 40};
  EXPECT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, &rc), E_UNEXPECTED);  // no site
  EXPECT_EQ(object->DoVerb(OLEIVERB_HIDE, nullptr, nullptr, 0, nullptr, &rc), E_NOTIMPL);
  // none points at itself, so it is non-null before the call and the next check shows a refused
  // QueryInterface clears it.
  void* none = &none;
  EXPECT_EQ(object->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  IViewObjectEx* view = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IViewObjectEx, reinterpret_cast<void**>(&view)), S_OK);
  // 99 is no hit result, so the check shows QueryHitPoint writes it.
  DWORD hit = 99;
  EXPECT_EQ(view->QueryHitPoint(DVASPECT_CONTENT, &rc, POINT{10, 10}, 0, &hit), S_OK);
  EXPECT_EQ(hit, static_cast<DWORD>(HITRESULT_HIT));
  // x 40 equals rc.right, so the right edge is outside: the rectangle is half-open.
  EXPECT_EQ(view->QueryHitPoint(DVASPECT_CONTENT, &rc, POINT{40, 10}, 0, &hit), S_OK);
  EXPECT_EQ(hit, static_cast<DWORD>(HITRESULT_OUTSIDE));
  testsupport::Surface surface(40, 40, 0xFF000000);
  EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, surface.dc(), &rc, &rc, nullptr, 0), S_OK);
  EXPECT_NE(surface.Changed(0xFF000000).right, 0);
  EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, nullptr, &rc, &rc, nullptr, 0),
            E_INVALIDARG);

  IOleInPlaceObjectWindowless* inPlace = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IOleInPlaceObjectWindowless, reinterpret_cast<void**>(&inPlace)), S_OK);
  HWND hwnd = nullptr;
  EXPECT_EQ(inPlace->GetWindow(&hwnd), E_FAIL);  // windowless: no window of its own
  // Starts at 5 so the check below shows OnWindowMessage sets the result to 0 while returning
  // S_FALSE.
  LRESULT result = 5;
  EXPECT_EQ(inPlace->OnWindowMessage(WM_LBUTTONDOWN, 0, 0, &result), S_FALSE);
  EXPECT_EQ(result, 0);
  inPlace->Release();
  view->Release();
  EXPECT_EQ(object->Close(OLECLOSE_NOSAVE), S_OK);
  object->Release();
}

}  // namespace
