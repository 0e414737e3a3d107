// GUID texts and the identifiers of the COM and OLE interfaces the layer declares.
#include <cstdio>

#include "plat/com.h"
#include "plat/ole.h"

const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// The interfaces of COM and OLE keep their public identifiers.
#define OLE_IID(name, d1) const IID name = {d1, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}
OLE_IID(IID_IUnknown, 0x00000000);
OLE_IID(IID_IClassFactory, 0x00000001);
OLE_IID(IID_IEnumUnknown, 0x00000100);
OLE_IID(IID_IViewObject, 0x0000010D);
OLE_IID(IID_IOleObject, 0x00000112);
OLE_IID(IID_IOleInPlaceObject, 0x00000113);
OLE_IID(IID_IOleWindow, 0x00000114);
OLE_IID(IID_IOleInPlaceUIWindow, 0x00000115);
OLE_IID(IID_IOleInPlaceFrame, 0x00000116);
OLE_IID(IID_IOleInPlaceActiveObject, 0x00000117);
OLE_IID(IID_IOleClientSite, 0x00000118);
OLE_IID(IID_IOleInPlaceSite, 0x00000119);
OLE_IID(IID_IParseDisplayName, 0x0000011A);
OLE_IID(IID_IOleContainer, 0x0000011B);
OLE_IID(IID_IViewObject2, 0x00000127);
OLE_IID(IID_IDispatch, 0x00020400);
#undef OLE_IID
const IID IID_IPersistStreamInit = {0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
const IID IID_IOleControl = {0xB196B288, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IOleControlSite = {0xB196B289, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IObjectWithSite = {0xFC4801A3, 0x2BA9, 0x11CF, {0xA2, 0x29, 0x00, 0xAA, 0x00, 0x3D, 0x73, 0x52}};
const IID IID_IViewObjectEx = {0x3AF24292, 0x0C96, 0x11CE, {0xA0, 0xCF, 0x00, 0xAA, 0x00, 0x60, 0x0A, 0xB8}};
const IID IID_IOleInPlaceSiteEx = {0x9C2CAD80, 0x3424, 0x11CF, {0xB6, 0x70, 0x00, 0xAA, 0x00, 0x4C, 0xD6, 0xD8}};
const IID IID_IOleInPlaceSiteWindowless = {
    0x922EADA0, 0x3424, 0x11CF, {0xB6, 0x70, 0x00, 0xAA, 0x00, 0x4C, 0xD6, 0xD8}};
const IID IID_IOleInPlaceObjectWindowless = {
    0x1C2056CC, 0x5EF4, 0x101B, {0x8B, 0xC8, 0x00, 0xAA, 0x00, 0x3E, 0x3B, 0x29}};

namespace {

// The terminating zero is not a digit, so ReadHex stops there and never reads past the end of the
// string.
int HexDigit(OLECHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads `digits` hexadecimal digits at p; false at anything else.
bool ReadHex(const OLECHAR*& p, int digits, uint64_t& out) {
  out = 0;
  for (int i = 0; i < digits; ++i) {
    const int d = HexDigit(p[i]);
    if (d < 0) return false;
    out = out << 4 | static_cast<uint64_t>(d);
  }
  // The pointer moves only after all the digits have been read. On failure it stays put.
  p += digits;
  return true;
}

bool Expect(const OLECHAR*& p, OLECHAR c) {
  if (*p != c) return false;
  ++p;
  return true;
}

// Accepts only the braced 8-4-4-4-12 form, in either case. For example,
// "{D27CDB6E-AE6D-11CF-96B8-444553540000}" gives Data1 0xD27CDB6E, Data2 0xAE6D, Data3 0x11CF, and
// Data4 from the last sixteen digits, with the dash read before byte 2.
bool ParseGuid(const OLECHAR* p, GUID& g) {
  uint64_t v;
  if (!Expect(p, u'{') || !ReadHex(p, 8, v)) return false;
  g.Data1 = static_cast<uint32_t>(v);
  if (!Expect(p, u'-') || !ReadHex(p, 4, v)) return false;
  g.Data2 = static_cast<uint16_t>(v);
  if (!Expect(p, u'-') || !ReadHex(p, 4, v)) return false;
  g.Data3 = static_cast<uint16_t>(v);
  if (!Expect(p, u'-')) return false;
  for (int i = 0; i < 8; ++i) {
    if (i == 2 && !Expect(p, u'-')) return false;
    if (!ReadHex(p, 2, v)) return false;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  // Any trailing character after the brace fails.
  return Expect(p, u'}') && *p == 0;
}

}  // namespace

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (pclsid == nullptr) return E_INVALIDARG;
  *pclsid = GUID_NULL;
  GUID g;
  if (lpsz == nullptr || !ParseGuid(lpsz, g)) return CO_E_CLASSSTRING;
  *pclsid = g;
  return S_OK;
}

int StringFromGUID2(REFGUID g, LPOLESTR lpsz, int cchMax) {
  // For example, 1 + 8 + 1 + 4 + 1 + 4 + 1 + 4 + 1 + 12 + 1 gives 38 characters, plus the zero
  // makes 39.
  constexpr int kLength = 39;  // braces, 32 digits, 4 dashes and the ending zero
  // A buffer shorter than 39 units gets nothing written and a result of 0.
  if (lpsz == nullptr || cchMax < kLength) return 0;
  char text[kLength];
  snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
           g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  // Widens each ASCII character, the zero at index 38 included. The returned count includes that
  // zero.
  for (int i = 0; i < kLength; ++i) lpsz[i] = static_cast<OLECHAR>(text[i]);
  return kLength;
}
