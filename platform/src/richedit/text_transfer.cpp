// Text and formats in and out: plain-text streams (rich text is refused), the text in a code page, and the one
// character format and one paragraph format in their narrow and wide records.
#include <algorithm>
#include <cstring>

#include "plat/codepage.h"
#include "plat/gdi.h"
#include "richedit/text_services.h"

namespace plat::richedit {
namespace {

// Bytes asked of the stream callback per call and the largest block handed to it when writing;
// StreamIn's stack buffer has this size.
constexpr LONG kChunk = 4096;

// Only plain text streams: rich text gets an error and moves nothing.
bool Refused(WPARAM format, EDITSTREAM* es) {
  // With no stream or no callback there is nowhere to report an error, so the request is refused
  // and dwError is left alone.
  if (!es || !es->pfnCallback) return true;
  // Only the low four bits name the stream kind, so flags above them such as SF_UNICODE or
  // SFF_SELECTION do not affect this test.
  if ((format & 0xF) == SF_TEXT) return false;
  // Any other kind, rich text included, leaves E_NOTIMPL in dwError, and both stream calls then
  // report 0 characters.
  es->dwError = static_cast<DWORD>(E_NOTIMPL);
  return true;
}

// CP1252 bytes of UTF-16 text, a pair as one character; `usedDefault` tells whether some had no byte.
std::string Narrow(std::u16string_view text, char fallback, bool& usedDefault) {
  std::string out;
  out.reserve(text.size());
  usedDefault = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // A high surrogate followed by a low one becomes one code point and `i` skips the low half;
    // for example D83D DE00 gives 0x1F600 and a single output byte. A lone surrogate is mapped on
    // its own.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    char c = UnicodeToCp1252(cp);
    // The mapper answers '?' for anything it cannot encode, so a '?' that was not a real question
    // mark marks a substitution and is replaced by the caller's fallback byte.
    if (c == '?' && cp != U'?') {
      usedDefault = true;
      c = fallback;
    }
    out.push_back(c);
  }
  return out;
}

// Counts the bytes Narrow would produce: one per code unit, except a low surrogate directly after
// a high one, so "a" plus one surrogate pair counts 2.
long NarrowLength(std::u16string_view text) {
  long n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= 0xDC00 && text[i] <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF) continue;
    ++n;
  }
  return n;
}

}  // namespace

LRESULT TextServices::StreamIn(WPARAM format, EDITSTREAM* es) {
  if (Refused(format, es)) return 0;
  const bool unicode = (format & SF_UNICODE) != 0;
  // What could still fit: more would be cut by the maximum length anyway.
  const size_t cap = (static_cast<size_t>(std::min<DWORD>(maxLength_, 0x3FFFFFFF)) + 2) * 2 * (unicode ? 2 : 1);
  std::string bytes;
  BYTE buffer[kChunk];
  // Reading ends at the cap, on a callback error kept in dwError, or when the callback reports no
  // bytes. The last chunk can overshoot the cap by up to kChunk - 1 bytes.
  while (bytes.size() < cap) {
    LONG got = 0;
    const DWORD error = es->pfnCallback(es->dwCookie, buffer, kChunk, &got);
    if (error) {
      es->dwError = error;
      break;
    }
    if (got <= 0) break;
    // `got` is clamped to kChunk, so a callback that claims more bytes than the buffer holds
    // cannot make append read past it.
    bytes.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(std::min(got, kChunk)));
  }
  std::u16string text;
  if (unicode) {
    // Wide input is taken as whole UTF-16 units in host byte order, and an odd trailing byte is
    // dropped.
    text.resize(bytes.size() / 2);
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
  } else {
    text = Cp1252ToUtf16(bytes);
  }
  const bool selection = (format & SFF_SELECTION) != 0;
  const long from = selection ? doc_.SelMin() : 0, to = selection ? doc_.SelMax() : doc_.Length();
  // `before` is the length that stays outside the range. For example, with length 10 and selection
  // 2..5, `before` is 7; if the document then has 11 characters, the call returns 4.
  const long before = doc_.Length() - (to - from);
  Replace(from, to, text, selection ? UndoKind::Step : UndoKind::None);
  // A whole new text is as loaded, not as modified.
  if (!selection) modified_ = false;
  return doc_.Length() - before;
}

LRESULT TextServices::StreamOut(WPARAM format, EDITSTREAM* es) {
  if (Refused(format, es)) return 0;
  const bool unicode = (format & SF_UNICODE) != 0;
  const bool selection = (format & SFF_SELECTION) != 0;
  const long from = selection ? doc_.SelMin() : 0, to = selection ? doc_.SelMax() : doc_.Length();
  // The range is cut in document positions first and expanded by WithCrLf afterwards, so `from`
  // and `to` never index the expanded text.
  const std::u16string text = WithCrLf(std::u16string_view(doc_.Text()).substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
  std::string bytes;
  if (unicode) {
    bytes.resize(text.size() * 2);
    std::memcpy(bytes.data(), text.data(), bytes.size());
  } else {
    bool used = false;
    // Stream output never reports substitutions: characters with no CP1252 byte simply become '?'.
    bytes = Narrow(text, '?', used);
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const LONG n = static_cast<LONG>(std::min<size_t>(kChunk, bytes.size() - done));
    LONG written = 0;
    const DWORD error = es->pfnCallback(es->dwCookie, reinterpret_cast<LPBYTE>(bytes.data() + done), n, &written);
    if (error) {
      es->dwError = error;
      break;
    }
    if (written <= 0) break;
    done += static_cast<size_t>(std::min(written, n));
  }
  // The count is of the expanded text actually taken by the callback, in UTF-16 units for Unicode
  // output, where an odd byte count is rounded down.
  return static_cast<LRESULT>(unicode ? done / 2 : done);
}

LRESULT TextServices::GetTextEx(const GETTEXTEX* gt, void* buffer) {
  // `cb` is the buffer size in bytes, so zero leaves no room even for the terminator and nothing
  // is written.
  if (!gt || !buffer || gt->cb == 0) return 0;
  std::u16string_view text(doc_.Text());
  if (gt->flags & GT_SELECTION)
    text = text.substr(static_cast<size_t>(doc_.SelMin()), static_cast<size_t>(doc_.SelMax() - doc_.SelMin()));
  const std::u16string out = (gt->flags & GT_USECRLF) ? WithCrLf(text) : std::u16string(text);
  if (gt->codepage == CP_WINUNICODE) {
    // One character of room is kept for the terminator: cb 10 gives room 5 and at most 4
    // characters copied. A cb of 1 returns 0 and writes nothing.
    const size_t room = gt->cb / 2;
    if (room == 0) return 0;
    const size_t n = std::min(out.size(), room - 1);
    auto* dst = static_cast<WCHAR*>(buffer);
    std::copy_n(out.data(), n, dst);
    dst[n] = 0;
    return static_cast<LRESULT>(n);
  }
  // Code page 0 is the ANSI code page, Windows-1252 here; no other narrow code page is offered.
  auto* dst = static_cast<char*>(buffer);
  if (gt->codepage != CP_ACP && gt->codepage != 1252) {
    dst[0] = 0;
    return 0;
  }
  bool used = false;
  // A null or empty lpDefaultChar falls back to '?', and only its first byte is used.
  const std::string narrow = Narrow(out, gt->lpDefaultChar && *gt->lpDefaultChar ? *gt->lpDefaultChar : '?', used);
  // The flag covers the whole text, including any part cut off below by `cb`.
  if (gt->lpUsedDefChar) *gt->lpUsedDefChar = used;
  // `cb - 1` keeps a byte for the terminator, and the cut may fall anywhere in the text.
  const size_t n = std::min<size_t>(narrow.size(), gt->cb - 1);
  std::memcpy(dst, narrow.data(), n);
  dst[n] = 0;
  return static_cast<LRESULT>(n);
}

LRESULT TextServices::GetTextLengthEx(const GETTEXTLENGTHEX* gtl) {
  if (!gtl) return E_INVALIDARG;
  const std::u16string& text = doc_.Text();
  // GTL_USECRLF adds one unit for each CR anywhere in the document.
  const long crs = (gtl->flags & GTL_USECRLF) ? static_cast<long>(std::count(text.begin(), text.end(), u'\r')) : 0;
  if (gtl->codepage == CP_WINUNICODE) {
    const long units = doc_.Length() + crs;
    // With 5 characters, one of them a CR, and GTL_USECRLF, the answer is 6 units, or 12 with
    // GTL_NUMBYTES.
    return (gtl->flags & GTL_NUMBYTES) ? units * 2 : units;
  }
  // Narrow lengths ignore GTL_NUMBYTES and the requested code page: one byte per character, a
  // surrogate pair counting once.
  return NarrowLength(text) + crs;
}

namespace {

// The fields after the face name, the same in the narrow and the wide record.
template <class From, class To>
void CopySecondPart(const From& f, To& t) {
  // Fields are copied by name because the face arrays differ in byte size, so the offsets after
  // them differ between the two records.
  t.wWeight = f.wWeight;
  t.sSpacing = f.sSpacing;
  t.crBackColor = f.crBackColor;
  t.lcid = f.lcid;
  t.dwReserved = f.dwReserved;
  t.sStyle = f.sStyle;
  t.wKerning = f.wKerning;
  t.bUnderlineType = f.bUnderlineType;
  t.bAnimation = f.bAnimation;
  t.bRevAuthor = f.bRevAuthor;
  t.bReserved1 = f.bReserved1;
}

void ToNarrow(const CHARFORMAT2W& w, CHARFORMAT2A& a) {
  // The caller's cbSize is saved because the raw copy of the leading fields overwrites it with the
  // wide record's size.
  const UINT size = a.cbSize;
  // Everything before szFaceName has the same layout in both records and is copied as raw bytes.
  std::memcpy(&a, &w, offsetof(CHARFORMAT2W, szFaceName));
  size_t n = 0;
  while (n < LF_FACESIZE && w.szFaceName[n]) ++n;
  // The name is read up to its first zero or LF_FACESIZE units, so an unterminated wide name stays
  // bounded.
  const std::string face = Utf16ToCp1252(std::u16string_view(w.szFaceName, n));
  std::memset(a.szFaceName, 0, sizeof a.szFaceName);
  // At most LF_FACESIZE - 1 bytes are copied, so the zeroed last byte remains the terminator.
  face.copy(a.szFaceName, LF_FACESIZE - 1);
  CopySecondPart(w, a);
  a.cbSize = size;
}

void ToWide(const CHARFORMAT2A& a, CHARFORMAT2W& w) {
  // The raw copy brings a's cbSize along, so `w` keeps the narrow record's size.
  std::memcpy(&w, &a, offsetof(CHARFORMAT2A, szFaceName));
  const std::u16string face = Cp1252ToUtf16(std::string_view(a.szFaceName, strnlen(a.szFaceName, LF_FACESIZE)));
  std::memset(w.szFaceName, 0, sizeof w.szFaceName);
  face.copy(w.szFaceName, LF_FACESIZE - 1);
  CopySecondPart(a, w);
}

// The narrow record without its second part (CHARFORMATA).
constexpr UINT kCharFormatA = offsetof(CHARFORMAT2A, wWeight) + 2;

// A format record of any of the four sizes as a wide second-version record; false for another size.
bool ReadCharFormat(const void* p, CHARFORMAT2W& w) {
  UINT size = 0;
  // Every record starts with its cbSize; memcpy reads it from the untyped pointer.
  std::memcpy(&size, p, sizeof size);
  // `w` starts zeroed, so a first-version record leaves all second-version fields zero.
  w = CHARFORMAT2W{};
  if (size == sizeof(CHARFORMAT2W) || size == sizeof(CHARFORMATW)) {
    std::memcpy(&w, p, size);
    return true;
  }
  if (size == sizeof(CHARFORMAT2A) || size == kCharFormatA) {
    CHARFORMAT2A a{};
    std::memcpy(&a, p, size);
    ToWide(a, w);
    return true;
  }
  // Any other size fails, and SetCharFormat then returns 0 without changing anything.
  return false;
}

constexpr DWORD kEffectMasks = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK;

void Merge(const CHARFORMAT2W& in, CHARFORMAT2W& cf) {
  const DWORD m = in.dwMask;
  // Only masked effects change: a mask of CFM_BOLD with effects 0 clears bold and leaves italic as
  // it was.
  cf.dwEffects = (cf.dwEffects & ~(m & kEffectMasks)) | (in.dwEffects & m & kEffectMasks);
  if (m & CFM_COLOR) {
    cf.crTextColor = in.crTextColor;
    // The auto-color flag travels with CFM_COLOR rather than with the effect masks.
    cf.dwEffects = (cf.dwEffects & ~CFE_AUTOCOLOR) | (in.dwEffects & CFE_AUTOCOLOR);
  }
  if (m & CFM_SIZE) cf.yHeight = in.yHeight;
  if (m & CFM_OFFSET) cf.yOffset = in.yOffset;
  if (m & CFM_CHARSET) cf.bCharSet = in.bCharSet;
  if (m & CFM_FACE) {
    std::memcpy(cf.szFaceName, in.szFaceName, sizeof cf.szFaceName);
    // The last unit is forced to zero so the stored name always ends inside the array.
    cf.szFaceName[LF_FACESIZE - 1] = 0;
    cf.bPitchAndFamily = in.bPitchAndFamily;
  }
  // Weight is taken only from a full wide second-version record. It then decides bold, overriding
  // any CFM_BOLD in the same call: 700 sets CFE_BOLD and 400 clears it.
  if ((m & CFM_WEIGHT) && in.cbSize == sizeof(CHARFORMAT2W)) {
    cf.wWeight = in.wWeight;
    cf.dwEffects = (cf.dwEffects & ~CFE_BOLD) | (in.wWeight >= FW_BOLD ? CFE_BOLD : 0);
  }
  cf.dwMask |= m;
}

}  // namespace

LRESULT TextServices::GetCharFormat(WPARAM, void* p) {
  UINT size = 0;
  std::memcpy(&size, p, sizeof size);
  CHARFORMAT2W cf = cf_;
  // The whole text has one format, so every attribute is reported as uniform, whatever the
  // selection.
  cf.dwMask = CFM_ALL;
  if (size == sizeof(CHARFORMAT2W) || size == sizeof(CHARFORMATW)) {
    cf.cbSize = size;
    std::memcpy(p, &cf, size);
  } else if (size == sizeof(CHARFORMAT2A) || size == kCharFormatA) {
    CHARFORMAT2A a{};
    a.cbSize = size;
    ToNarrow(cf, a);
    std::memcpy(p, &a, size);
  } else {
    // An unknown size writes nothing and returns 0.
    return 0;
  }
  return CFM_ALL;
}

LRESULT TextServices::SetCharFormat(WPARAM scope, const void* p) {
  CHARFORMAT2W in{};
  if (!ReadCharFormat(p, in)) return 0;
  // One format for the whole text: a change of part of a rich text cannot be kept.
  const bool whole = !(scope & SCF_SELECTION) || !Has(TXTBIT_RICHTEXT) || doc_.Length() == 0 ||
                     (doc_.SelMin() == 0 && doc_.SelMax() == doc_.Length());
  // A partial selection of rich text returns 0 and leaves the format unchanged.
  if (!whole) return 0;
  Merge(in, cf_);
  // The font is rebuilt before the relayout in Refresh, because layout widths come from font_.
  font_.Set(cf_, dpi_, zoomNum_, zoomDen_);
  Refresh(true, true);
  return 1;
}

LRESULT TextServices::GetParaFormat(void* p) {
  UINT size = 0;
  std::memcpy(&size, p, sizeof size);
  if (size != sizeof(PARAFORMAT2) && size != sizeof(PARAFORMAT)) return 0;
  PARAFORMAT2 pf = pf_;
  pf.cbSize = size;
  pf.dwMask = PFM_ALL;
  std::memcpy(p, &pf, size);
  return PFM_ALL;
}

LRESULT TextServices::SetParaFormat(const void* p) {
  UINT size = 0;
  std::memcpy(&size, p, sizeof size);
  if (size != sizeof(PARAFORMAT2) && size != sizeof(PARAFORMAT)) return 0;
  PARAFORMAT2 in{};
  std::memcpy(&in, p, size);
  const DWORD m = in.dwMask;
  // Both checks run before any field is assigned, so a call either applies every masked field or
  // none of them.
  if ((m & PFM_ALIGNMENT) && (in.wAlignment < PFA_LEFT || in.wAlignment > PFA_CENTER + 1)) return 0;
  if ((m & PFM_TABSTOPS) && (in.cTabCount < 0 || in.cTabCount > MAX_TAB_STOPS)) return 0;
  if (m & PFM_ALIGNMENT) pf_.wAlignment = in.wAlignment;
  if (m & PFM_TABSTOPS) {
    pf_.cTabCount = in.cTabCount;
    // All tab slots are copied, not only the first cTabCount.
    std::memcpy(pf_.rgxTabs, in.rgxTabs, sizeof pf_.rgxTabs);
  }
  if (m & PFM_STARTINDENT) pf_.dxStartIndent = in.dxStartIndent;
  if (m & PFM_RIGHTINDENT) pf_.dxRightIndent = in.dxRightIndent;
  if (m & PFM_OFFSET) pf_.dxOffset = in.dxOffset;
  if (m & PFM_NUMBERING) pf_.wNumbering = in.wNumbering;
  pf_.dwMask |= m;
  // No new caret is needed, because the font, and with it the line height, is unchanged.
  Refresh(true, false);
  return 1;
}

}  // namespace plat::richedit
