// COM basics: GUID texts, the class registry behind CoCreateInstance and CLSIDFromProgID, counted
// initialisation and BSTR texts; with them the small window-system pieces the ActiveX host calls.
#include <gtest/gtest.h>

#include <string>

#include "plat/com.h"
#include "plat/player.h"
#include "user_fixture.h"

namespace {

// StringFromGUID2 counts the terminating NUL: 38 characters of braced text plus one make 39.
std::u16string Text(const GUID& g) {
  OLECHAR text[39];
  EXPECT_EQ(StringFromGUID2(g, text, 39), 39);
  return text;
}

TEST(ComGuidTest, TextsReadBackAndBadOnesGiveAZeroClsid) {
  const GUID flash = CLSID_ShockwaveFlash;
  EXPECT_EQ(Text(flash), u"{D27CDB6E-AE6D-11CF-96B8-444553540000}");
  struct Case {
    const char16_t* text;
    HRESULT hr;
  };
  const Case cases[] = {
      {u"{D27CDB6E-AE6D-11CF-96B8-444553540000}", S_OK},
      {u"{d27cdb6e-ae6d-11cf-96b8-444553540000}", S_OK},  // any case
      {u"D27CDB6E-AE6D-11CF-96B8-444553540000", CO_E_CLASSSTRING},  // no braces
      {u"{D27CDB6E-AE6D-11CF-96B8-44455354000}", CO_E_CLASSSTRING},   // a digit short
      {u"{D27CDB6E-AE6D-11CF-96B8-444553540000}x", CO_E_CLASSSTRING},
      {u"{D27CDB6E-AE6D-11CF-96B8-4445535400G0}", CO_E_CLASSSTRING},
      {u"{D27CDB6EAAE6D-11CF-96B8-444553540000}", CO_E_CLASSSTRING},
      {u"", CO_E_CLASSSTRING},
      {nullptr, CO_E_CLASSSTRING},
  };
  for (const Case& c : cases) {
    // Each char16_t unit is narrowed to char for the trace label; a null text is labelled "null".
    SCOPED_TRACE(c.text ? std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) : "null");
    // Starts as an altered IID_IUnknown so a failing parse is seen to write GUID_NULL rather than
    // leave the value.
    CLSID clsid = IID_IUnknown;  // not zero before the call
    clsid.Data1 = 0x12345678;
    EXPECT_EQ(CLSIDFromString(c.text, &clsid), c.hr);
    EXPECT_TRUE(IsEqualCLSID(clsid, c.hr == S_OK ? flash : GUID_NULL));
  }
  // 38 units leave no room for the NUL, so 0 is returned.
  OLECHAR small[38];
  EXPECT_EQ(StringFromGUID2(flash, small, 38), 0);
}

// Counts factory calls, showing which CoCreateInstance cases reach the factory.
int g_made = 0;
HRESULT MakeNothing(REFIID, void** ppv) {
  ++g_made;
  *ppv = nullptr;
  // Returning E_NOINTERFACE with a null *ppv lets the test see the factory's own result passed
  // back.
  return E_NOINTERFACE;
}

TEST(ComRegistryTest, ClassesByIdAndProgramId) {
  const CLSID mine = {0x0BADC0DE, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(PROGID_ShockwaveFlash, &clsid), S_OK);  // the built-in player
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_ShockwaveFlash));
  EXPECT_EQ(CLSIDFromProgID(u"Test.Mine", &clsid), CO_E_CLASSSTRING);
  EXPECT_TRUE(IsEqualCLSID(clsid, GUID_NULL));
  void* out = &out;
  EXPECT_EQ(CoCreateInstance(mine, nullptr, CLSCTX_ALL, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);

  ASSERT_TRUE(plat::RegisterComClass(mine, "Test.Mine", &MakeNothing));
  EXPECT_FALSE(plat::RegisterComClass(mine, "Test.Other", &MakeNothing));           // id taken
  EXPECT_FALSE(plat::RegisterComClass(IID_IClassFactory, "Test.Mine", &MakeNothing));  // program id taken
  // GUID_NULL with no program id is refused too.
  EXPECT_FALSE(plat::RegisterComClass(GUID_NULL, nullptr, &MakeNothing));
  ASSERT_EQ(CLSIDFromProgID(u"Test.Mine", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, mine));
  EXPECT_EQ(CoCreateInstance(mine, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out), E_NOINTERFACE);
  EXPECT_EQ(g_made, 1);
  // Any non-null outer asks for aggregation, which is refused before the factory runs, like the
  // null out pointer after it: g_made stays 1.
  IUnknown* outer = reinterpret_cast<IUnknown*>(&out);
  EXPECT_EQ(CoCreateInstance(mine, outer, CLSCTX_ALL, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(mine, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(g_made, 1);
  // Unregistering twice: the second call finds nothing, and the program id no longer resolves.
  EXPECT_TRUE(plat::UnregisterComClass(mine));
  EXPECT_FALSE(plat::UnregisterComClass(mine));
  EXPECT_EQ(CLSIDFromProgID(u"Test.Mine", &clsid), CO_E_CLASSSTRING);
}

// The second call on the thread returns S_FALSE since the count is already up; after the extra
// CoUninitialize the next CoInitialize returns S_OK, so the count did not go below zero.
TEST(ComInitTest, CountedPerThread) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  CoUninitialize();
  CoUninitialize();
  CoUninitialize();  // one too many: nothing to take back
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
  EXPECT_EQ(OleLockRunning(nullptr, TRUE, FALSE), E_INVALIDARG);
}

TEST(ComBstrTest, LengthPrefixedTexts) {
  BSTR text = SysAllocString(u"Transparent");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 11u);
  EXPECT_EQ(std::u16string(text), u"Transparent");
  SysFreeString(text);
  const OLECHAR withZero[] = {u'a', 0, u'b'};
  BSTR counted = SysAllocStringLen(withZero, 3);
  EXPECT_EQ(SysStringLen(counted), 3u);
  EXPECT_EQ(counted[2], u'b');
  EXPECT_EQ(counted[3], 0);
  SysFreeString(counted);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST(MulDivTest, RoundsHalfAwayFromZeroAndRefusesWhatDoesNotFit) {
  struct Case {
    int number, numerator, denominator, result;
  };
  // 100 x 2540 / 96 = 2645.83 rounds to 2646; 3 / 2 = 1.5 rounds to 2 and -1.5 to -2; a zero
  // denominator and INT32_MAX x 2 give -1, while INT32_MAX x INT32_MAX / INT32_MAX is accepted
  // because only the result must fit in 32 bits.
  const Case cases[] = {
      {100, 2540, 96, 2646},  {50, 2540, 96, 1323},   {-100, 2540, 96, -2646}, {100, -2540, -96, 2646},
      {3, 1, 2, 2},           {-3, 1, 2, -2},         {5, 0, 7, 0},            {1, 1, 0, -1},
      {INT32_MAX, 2, 1, -1},  {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.result)
        << c.number << " * " << c.numerator << " / " << c.denominator;
}

class ComWindowTest : public UserTest {};

TEST_F(ComWindowTest, AcceleratorTablesAndRegionInvalidation) {
  ACCEL none = {};
  // A one-entry table of a zeroed ACCEL is accepted; a null array is not.
  HACCEL table = CreateAcceleratorTableA(&none, 1);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(CreateAcceleratorTableA(nullptr, 1), nullptr);
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  // Destroying twice fails: the handle is stale after the first call.
  EXPECT_FALSE(DestroyAcceleratorTable(table));

  HWND w = Top(0, 0, 100, 80);
  // Pending messages are pumped and the whole window validated, so the update area afterwards
  // comes only from the region.
  plat::testing::PumpPending();
  ValidateRect(w, nullptr);
  HRGN region = CreateRectRgn(10, 20, 30, 40);
  ASSERT_TRUE(InvalidateRgn(w, region, FALSE));
  // The region is deleted before GetUpdateRect, so the update area holds its own copy of the
  // rectangle.
  DeleteObject(region);
  RECT u;
  ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
  EXPECT_EQ(u.left, 10);
  EXPECT_EQ(u.top, 20);
  EXPECT_EQ(u.right, 30);
  EXPECT_EQ(u.bottom, 40);
}

}  // namespace
