/*
 * Keeps path (empty for null), size, and a 0.5 frame rate.
 */
#include "media/sources/UIFileImage.h"

namespace SkyvaneLib {

UIFileImage::UIFileImage(const char* path, int width, int height)
    : m_sPath(path ? path : ""), m_iWidth(width), m_iHeight(height), m_dFrameRate(0.5) {}

}  // namespace SkyvaneLib
