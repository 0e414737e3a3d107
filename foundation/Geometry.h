// Integer geometry values laid out exactly as the Windows point, size and rectangle records, so each can be
// passed wherever such a record is expected.
#pragma once

#include "plat/wintypes.h"

namespace SkyvaneLib {

class CPoint : public tagPOINT {
 public:
  CPoint();
  CPoint(const POINT& src);
  CPoint(int x, int y);
  // A mouse message parameter: x in the low word, y in the next one, both signed.
  CPoint(LPARAM lParam);
};

class CSize : public tagSIZE {
 public:
  CSize();
  CSize(const SIZE& src);
  CSize(const RECT rc);
  CSize(int cx, int cy);
};

class CRect : public tagRECT {
 public:
  CRect();
  CRect(const RECT& src);
  CRect(int left, int top, int right, int bottom);
  CRect& operator=(const RECT& src);

  int GetWidth() const;
  int GetHeight() const;
  void Empty();
  bool IsNull() const;
  // Bounding box of both, empty rectangles included.
  void Join(const RECT& rc);
  void ResetOffset();
  void Normalize();
  void Offset(int cx, int cy);
  void Inflate(int cx, int cy);
  void Deflate(int cx, int cy);
  // Bounding box of both, where an empty rectangle counts for nothing.
  void Union(CRect& rc);
};

static_assert(sizeof(CPoint) == sizeof(POINT) && sizeof(CSize) == sizeof(SIZE) && sizeof(CRect) == sizeof(RECT));

}  // namespace SkyvaneLib
