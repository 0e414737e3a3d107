// A still image file as a source: only its path and size. The preview draws the file itself, so no picture is
// ever grabbed from it.
#pragma once

#include "foundation/StdString.h"
#include "media/sources/UICaptureMain.h"

namespace SkyvaneLib {

class UIFileImage : public UICaptureDefault {
 public:
  UIFileImage(const char* path, int width, int height);

  EEnumTypeMedia TypeMedia() override { return TYPE_MEDIA_IMAGE; }
  const char* GetFileName() override { return m_sPath.GetData(); }
  int GetWidth() override { return m_iWidth; }
  int GetHeight() override { return m_iHeight; }
  double GetFrameRate() override { return m_dFrameRate; }
  void SetFrameRate(double rate) { m_dFrameRate = rate; }

 private:
  CStdString m_sPath;
  int m_iWidth;
  int m_iHeight;
  double m_dFrameRate;
};

}  // namespace SkyvaneLib
