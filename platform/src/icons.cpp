// Icons: 32-bit pictures with straight alpha, made from the program's resources, image files, or a colour
// bitmap and its mask.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "gdi_internal.h"
#include "plat/imagedecode.h"
#include "plat/kernel.h"
#include "user_internal.h"

namespace plat {
namespace {

constexpr int kMaxIconSide = 1024;                     // a side asked beyond this is a caller's mistake
constexpr size_t kMaxIconFileBytes = 64L * 1024 * 1024;  // the decoder's pixel cap comes after this

struct Icon {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // 0xAARRGGBB, straight alpha, top-down
};

HandleTable<Icon> g_icons(HandleKind::Icon);

HICON AddIcon(std::shared_ptr<Icon> icon) { return MakeHandle<HICON>(g_icons.Add(std::move(icon))); }

// Fits a picture to dw x dh: each target pixel is the average of the source pixels it covers, weighted by their
// alpha (so a transparent neighbour leaves no dark fringe); growing takes the nearest pixel.
std::vector<uint32_t> Resize(const uint32_t* src, int sw, int sh, int dw, int dh) {
  std::vector<uint32_t> out(static_cast<size_t>(dw) * dh);
  for (int y = 0; y < dh; ++y) {
    const int y0 = static_cast<int>(static_cast<int64_t>(y) * sh / dh);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<int64_t>(y + 1) * sh / dh));
    for (int x = 0; x < dw; ++x) {
      const int x0 = static_cast<int>(static_cast<int64_t>(x) * sw / dw);
      const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<int64_t>(x + 1) * sw / dw));
      uint64_t a = 0, r = 0, g = 0, b = 0;
      for (int sy = y0; sy < y1; ++sy) {
        for (int sx = x0; sx < x1; ++sx) {
          const uint32_t p = src[static_cast<size_t>(sy) * sw + sx];
          const uint32_t pa = p >> 24;
          a += pa;
          r += ((p >> 16) & 0xFF) * pa;
          g += ((p >> 8) & 0xFF) * pa;
          b += (p & 0xFF) * pa;
        }
      }
      const uint64_t n = static_cast<uint64_t>(y1 - y0) * (x1 - x0);
      const uint32_t oa = static_cast<uint32_t>((a + n / 2) / n);
      uint32_t pixel = 0;
      if (a > 0)
        pixel = oa << 24 | static_cast<uint32_t>((r + a / 2) / a) << 16 | static_cast<uint32_t>((g + a / 2) / a) << 8 |
                static_cast<uint32_t>((b + a / 2) / a);
      out[static_cast<size_t>(y) * dw + x] = pixel;
    }
  }
  return out;
}

// A 0 side is the picture's own, or the system's icon size with LR_DEFAULTSIZE.
int SideFor(int asked, int own, UINT flags, int metric) {
  if (asked > 0) return asked;
  return (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(metric) : own;
}

HICON IconFromImage(const void* data, size_t size, int cx, int cy, UINT flags) {
  DecodedImage image;
  if (!DecodeImage(data, size, image)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const int w = SideFor(cx, image.width, flags, SM_CXICON), h = SideFor(cy, image.height, flags, SM_CYICON);
  if (w > kMaxIconSide || h > kMaxIconSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto icon = std::make_shared<Icon>();
  icon->width = w;
  icon->height = h;
  // Decoded rows are BGRA bytes: on this little-endian machine each pixel reads as 0xAARRGGBB.
  icon->argb = Resize(reinterpret_cast<const uint32_t*>(image.bgra.data()), image.width, image.height, w, h);
  return AddIcon(std::move(icon));
}

// The resource's bytes: an icon group first, as Windows looks an icon up, then a single icon.
bool IconResource(HINSTANCE instance, LPCSTR name, const void*& data, size_t& size) {
  HRSRC res = FindResourceA(instance, name, RT_GROUP_ICON);
  if (!res) res = FindResourceA(instance, name, RT_ICON);
  if (!res) return false;
  HGLOBAL loaded = LoadResource(instance, res);
  data = loaded ? LockResource(loaded) : nullptr;
  size = SizeofResource(instance, res);
  return data != nullptr && size > 0;
}

}  // namespace

bool IconPixels(HICON handle, int& width, int& height, std::vector<uint32_t>& argb) {
  std::shared_ptr<Icon> icon = g_icons.Get(HandleValue(handle));
  if (!icon) return false;
  width = icon->width;
  height = icon->height;
  argb = icon->argb;
  return true;
}

}  // namespace plat

using namespace plat;

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  if (type != IMAGE_ICON || !name || cx < 0 || cy < 0) {
    SetLastError(type != IMAGE_ICON ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (flags & LR_LOADFROMFILE) {
    std::vector<uint8_t> bytes;
    if (IS_INTRESOURCE(name) || ReadWholeFile(name, kMaxIconFileBytes, bytes) != FileRead::Ok) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    return IconFromImage(bytes.data(), bytes.size(), cx, cy, flags);
  }
  const void* data = nullptr;
  size_t size = 0;
  if (!IconResource(instance, name, data, size)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return IconFromImage(data, size, cx, cy, flags);
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  return static_cast<HICON>(LoadImageA(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
}

HICON CreateIconIndirect(PICONINFO info) {
  std::shared_ptr<gdi::Bitmap> color = info ? gdi::GetBitmap(info->hbmColor) : nullptr;
  if (!color || !color->bits || (color->bpp != 32 && color->bpp != 24)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<gdi::Bitmap> mask = gdi::GetBitmap(info->hbmMask);
  if (mask && (!mask->bits || mask->width != color->width || mask->height != color->height)) mask = nullptr;
  const gdi::Canvas c = color->View();
  auto icon = std::make_shared<Icon>();
  icon->width = c.width;
  icon->height = c.height;
  icon->argb.resize(static_cast<size_t>(c.width) * c.height);
  bool anyAlpha = false;
  for (int y = 0; y < c.height && c.bpp == 32; ++y)
    for (int x = 0; x < c.width && !anyAlpha; ++x) anyAlpha = (c.Row32(y)[x] >> 24) != 0;
  const gdi::Canvas m = mask ? mask->View() : gdi::Canvas{};
  const int cb = c.bpp / 8, mb = m.bpp / 8;
  for (int y = 0; y < c.height; ++y) {
    const uint8_t* cp = c.Row(y);
    const uint8_t* mp = m.Valid() ? m.Row(y) : nullptr;
    for (int x = 0; x < c.width; ++x, cp += cb) {
      const uint32_t rgb = static_cast<uint32_t>(cp[2]) << 16 | static_cast<uint32_t>(cp[1]) << 8 | cp[0];
      uint32_t alpha = 0xFF;
      if (anyAlpha) {
        alpha = cp[3];
      } else if (mp) {
        const uint8_t* q = mp + static_cast<ptrdiff_t>(x) * mb;
        if (q[0] | q[1] | q[2]) alpha = 0;
      }
      icon->argb[static_cast<size_t>(y) * c.width + x] = alpha ? (alpha << 24 | rgb) : 0;
    }
  }
  return AddIcon(std::move(icon));
}

BOOL DestroyIcon(HICON icon) {
  if (!g_icons.Remove(HandleValue(icon))) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  return TRUE;
}
