// Render engine costs against the drawing layer calls they stand on, measured in the same run: an image drawn
// through an image string against a plain BitBlt of the same pixels, and markup text against plain DrawText.
#include <benchmark/benchmark.h>

#include <cstring>

#include "plat/gdi_testing.h"
#include "ui/core/UIRender.h"

using namespace SkyvaneLib;

namespace {

struct Canvas : plat::testing::MemoryDib {
  Canvas(int w, int h) : MemoryDib(w, h, 0x80808080) {}
};

void BM_BitBltPeer(benchmark::State& state) {
  Canvas dst(256, 256), src(128, 128);
  for (auto _ : state) BitBlt(dst.dc, 10, 10, 128, 128, src.dc, 0, 0, SRCCOPY);
}
BENCHMARK(BM_BitBltPeer);

void BM_DrawImageStringOpaque(benchmark::State& state) {
  Canvas dst(256, 256), src(128, 128);
  CPaintManagerUI pm;
  pm.AddImage("tile", src.bmp, 128, 128, false);
  src.bmp = CreateCompatibleBitmap(dst.dc, 1, 1);  // the manager owns the picture now
  RECT rc = {10, 10, 138, 138};
  for (auto _ : state) CRenderEngine::DrawImageString(dst.dc, &pm, rc, rc, "file='tile'", nullptr);
}
BENCHMARK(BM_DrawImageStringOpaque);

void BM_DrawImageStringNineGrid(benchmark::State& state) {
  Canvas dst(256, 256), src(128, 128);
  CPaintManagerUI pm;
  pm.AddImage("tile", src.bmp, 128, 128, true);
  src.bmp = CreateCompatibleBitmap(dst.dc, 1, 1);
  RECT rc = {10, 10, 210, 170};
  for (auto _ : state) CRenderEngine::DrawImageString(dst.dc, &pm, rc, rc, "file='tile' corner='8,8,8,8'", nullptr);
}
BENCHMARK(BM_DrawImageStringNineGrid);

const char kPlain[] = "The live picture is published to the web page and to the recorder.";
const char kMarkup[] = "The {b}live picture{/b} is published to the {a page}web page{/a} and to the {c #FF0000}recorder{/c}.";

void BM_DrawTextPeer(benchmark::State& state) {
  Canvas dst(600, 40);
  CPaintManagerUI pm;
  SelectObject(dst.dc, pm.GetDefaultFontInfo()->hFont);
  for (auto _ : state) {
    RECT rc = {0, 0, 600, 40};
    DrawTextA(dst.dc, kPlain, -1, &rc, DT_SINGLELINE | DT_NOPREFIX);
  }
}
BENCHMARK(BM_DrawTextPeer);

void BM_DrawHtmlText(benchmark::State& state) {
  Canvas dst(600, 40);
  CPaintManagerUI pm;
  RECT links[4];
  CStdString targets[4];
  for (auto _ : state) {
    RECT rc = {0, 0, 600, 40};
    int n = 4;
    CRenderEngine::DrawHtmlText(dst.dc, &pm, rc, kMarkup, 0xFF000000, links, targets, n, DT_SINGLELINE);
  }
}
BENCHMARK(BM_DrawHtmlText);

}  // namespace

BENCHMARK_MAIN();
