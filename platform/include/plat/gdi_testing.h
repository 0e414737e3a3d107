// Test hooks of the drawing layer.
#pragma once

#include <cstdint>

#include "plat/gdi.h"

namespace plat::testing {

// Replaces what GetProcAddress returns for a built-in name (AlphaBlend, GradientFill, TransparentBlt,
// SetLayeredWindowAttributes, CreateTextServices); null makes the lookup fail, so callers' own fallbacks run.
void SetBuiltinProc(const char* name, void* proc);
// Puts every built-in name back to the layer's own function.
void ResetBuiltinProcs();
// Libraries loaded with LoadLibraryA and not yet freed (each load counts once).
int LoadedModuleCount();

// A memory DC holding a top-down 32-bit DIB section filled with one value, for tests and benchmarks.
struct MemoryDib {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* px = nullptr;
  int w = 0, h = 0;

  MemoryDib(int width, int height, uint32_t fill = 0) : w(width), h(height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    px = static_cast<uint32_t*>(bits);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bmp);
    for (int i = 0; px && i < w * h; ++i) px[i] = fill;
  }
  ~MemoryDib() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  MemoryDib(const MemoryDib&) = delete;
  MemoryDib& operator=(const MemoryDib&) = delete;

  uint32_t& at(int x, int y) { return px[y * w + x]; }
};

}  // namespace plat::testing
