// Raster operations by hand: fills, blits, stretching, blending, gradients. Each operation clips first (destination,
// clip region, source bounds), then loops over row pointers.
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "backend/backend.h"
#include "gdi_internal.h"
#include "plat/user.h"

namespace plat::gdi {

template <typename F>
static void ForEachBox(const Region& clip, int l, int t, int r, int b, F&& f) {
  if (r <= l || b <= t) return;
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&clip.r), &n);
  for (int i = 0; i < n; ++i) {
    const int il = std::max(l, boxes[i].x1), ir = std::min(r, boxes[i].x2);
    const int it = std::max(t, boxes[i].y1), ib = std::min(b, boxes[i].y2);
    if (il < ir && it < ib) f(il, it, ir, ib);
  }
}

// 24-bit BGR to opaque 32-bit: four pixels per shuffle. A 16-byte load covers 5 1/3 pixels, so the last pixels
// of the row are done one by one and nothing past it is read.
__attribute__((target("ssse3"))) static int Bgr24ToBgraSsse3(const uint8_t* p, uint32_t* out, int n) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 6 <= n; i += 4, p += 12) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_shuffle_epi8(v, spread), alpha));
  }
  return i;
}

static void Bgr24ToBgra(const uint8_t* row, uint32_t* out, int n) {
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  int i = ssse3 ? Bgr24ToBgraSsse3(row, out, n) : 0;
  for (const uint8_t* p = row + i * 3; i < n; ++i, p += 3) out[i] = p[0] | (p[1] << 8) | (p[2] << 16) | 0xFF000000u;
}

// Rows of 24-bit canvases go through a 32-bit buffer; 32-bit rows are used in place.
static uint32_t* LoadRow(const Canvas& c, int x, int y, int n, std::vector<uint32_t>& buf) {
  if (c.bpp == 32) return c.Row32(y) + x;
  buf.resize(static_cast<size_t>(n));
  Bgr24ToBgra(c.Row(y) + x * 3, buf.data(), n);
  return buf.data();
}
static void StoreRow(const Canvas& c, int x, int y, int n, const uint32_t* row) {
  if (c.bpp == 32) {
    uint32_t* d = c.Row32(y) + x;
    if (d != row) std::memcpy(d, row, static_cast<size_t>(n) * 4);
    return;
  }
  uint8_t* p = c.Row(y) + x * 3;
  for (int i = 0; i < n; ++i, p += 3) {
    p[0] = static_cast<uint8_t>(row[i]);
    p[1] = static_cast<uint8_t>(row[i] >> 8);
    p[2] = static_cast<uint8_t>(row[i] >> 16);
  }
}

void FillSolid(const Canvas& c, const Region& clip, int l, int t, int r, int b, uint32_t pixel) {
  ForEachBox(clip, l, t, r, b, [&](int il, int it, int ir, int ib) {
    if (c.bpp == 32) {
      const __m128i v = _mm_set1_epi32(static_cast<int>(pixel));
      const int n = ir - il;
      for (int y = it; y < ib; ++y) {
        uint32_t* d = c.Row32(y) + il;
        int x = 0;
        // Reach 16-byte alignment, then four stores per step.
        while (x < n && (reinterpret_cast<uintptr_t>(d + x) & 15)) d[x++] = pixel;
        for (; x + 16 <= n; x += 16) {
          _mm_store_si128(reinterpret_cast<__m128i*>(d + x), v);
          _mm_store_si128(reinterpret_cast<__m128i*>(d + x + 4), v);
          _mm_store_si128(reinterpret_cast<__m128i*>(d + x + 8), v);
          _mm_store_si128(reinterpret_cast<__m128i*>(d + x + 12), v);
        }
        for (; x + 4 <= n; x += 4) _mm_store_si128(reinterpret_cast<__m128i*>(d + x), v);
        for (; x < n; ++x) d[x] = pixel;
      }
    } else {
      for (int y = it; y < ib; ++y) {
        uint8_t* p = c.Row(y) + il * 3;
        for (int x = il; x < ir; ++x, p += 3) {
          p[0] = static_cast<uint8_t>(pixel);
          p[1] = static_cast<uint8_t>(pixel >> 8);
          p[2] = static_cast<uint8_t>(pixel >> 16);
        }
      }
    }
  });
}

void FillSpans(const Canvas& c, const Region& clip, int y0, const std::vector<std::pair<int, int>>& spans,
               uint32_t pixel) {
  for (size_t i = 0; i < spans.size(); ++i) {
    const int y = y0 + static_cast<int>(i);
    FillSolid(c, clip, spans[i].first, y, spans[i].second, y + 1, pixel);
  }
}

void FillRegion(const Canvas& c, const Region& clip, const Region& area, uint32_t pixel) {
  Region r = area;
  r.Intersect(clip);
  Region all(0, 0, c.width, c.height);
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(&r.r, &n);
  for (int i = 0; i < n; ++i) FillSolid(c, all, boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2, pixel);
}

// Applies a binary raster operation to one pixel: s source, d destination, p pattern (brush).
static inline uint32_t Rop3(DWORD rop, uint32_t s, uint32_t d, uint32_t p) {
  switch (rop) {
    case SRCCOPY: return s;
    case SRCPAINT: return s | d;
    case SRCAND: return s & d;
    case SRCINVERT: return s ^ d;
    case SRCERASE: return s & ~d;
    case NOTSRCCOPY: return ~s;
    case NOTSRCERASE: return ~(s | d);
    case MERGECOPY: return s & p;
    case MERGEPAINT: return ~s | d;
    case PATCOPY: return p;
    case PATPAINT: return p | ~s | d;
    case PATINVERT: return p ^ d;
    case DSTINVERT: return ~d;
    case BLACKNESS: return 0;
    case WHITENESS: return 0xFFFFFFFFu;
    default: return d;
  }
}

static bool RopUsesSource(DWORD rop) {
  return rop != PATCOPY && rop != PATINVERT && rop != DSTINVERT && rop != BLACKNESS && rop != WHITENESS;
}

static bool KnownRop(DWORD rop) {
  switch (rop) {
    case SRCCOPY: case SRCPAINT: case SRCAND: case SRCINVERT: case SRCERASE: case NOTSRCCOPY: case NOTSRCERASE:
    case MERGECOPY: case MERGEPAINT: case PATCOPY: case PATPAINT: case PATINVERT: case DSTINVERT: case BLACKNESS:
    case WHITENESS:
      return true;
    default:
      return false;
  }
}

// One axis of a stretch: for each destination index, the source taps and their weights (sum 256).
struct Taps {
  std::vector<int> first;   // first tap of each destination index
  std::vector<int> count;
  std::vector<int> src;     // absolute source indices
  std::vector<int> weight;
};

// Nearest sampling: destination index i takes source s0 + floor((i + 0.5) * ns / nd).
static inline int NearestSrc(int i, int s0, int ns, int nd) {
  return s0 + static_cast<int>(((2 * static_cast<int64_t>(i) + 1) * ns) / (2 * static_cast<int64_t>(nd)));
}

// Smooth sampling: an average over the covered source pixels when shrinking, bilinear when growing. Taps
// outside [0, limit) are dropped and the rest renormalised.
static void SmoothTaps(int s0, int ns, int nd, int limit, int from, int to, Taps& t) {
  t.first.clear();
  t.count.clear();
  t.src.clear();
  t.weight.clear();
  for (int i = from; i < to; ++i) {
    const size_t start = t.src.size();
    if (ns >= nd) {
      int a = s0 + static_cast<int>(static_cast<int64_t>(i) * ns / nd);
      int b = s0 + static_cast<int>(static_cast<int64_t>(i + 1) * ns / nd);
      if (b <= a) b = a + 1;
      for (int s = a; s < b; ++s)
        if (s >= 0 && s < limit) t.src.push_back(s);
    } else {
      // Centre of destination pixel i in source coordinates, minus half a pixel.
      const int64_t pos = ((2 * static_cast<int64_t>(i) + 1) * ns * 256) / (2 * static_cast<int64_t>(nd)) - 128;
      int64_t base = pos >> 8;
      int frac = static_cast<int>(pos & 255);
      if (pos < 0) {
        base = 0;
        frac = 0;
      }
      const int a = s0 + static_cast<int>(base);
      const int b = std::min(a + 1, s0 + ns - 1);
      // A pixel whose nearest source lies outside the bitmap is not drawn, as in nearest sampling.
      const int nearest = NearestSrc(i, s0, ns, nd);
      if (nearest < 0 || nearest >= limit) {
        // no taps
      } else if (a >= 0 && a < limit) {
        t.src.push_back(a);
        t.weight.push_back(256 - frac);
      }
      if (frac && b >= 0 && b < limit && nearest >= 0 && nearest < limit) {
        t.src.push_back(b);
        t.weight.push_back(frac);
      }
    }
    const int n = static_cast<int>(t.src.size() - start);
    if (ns >= nd) {
      // Equal weights summing to 256.
      for (int k = 0; k < n; ++k) t.weight.push_back(256 / n + (k < 256 % n ? 1 : 0));
    } else if (n > 0) {
      int sum = 0;
      for (int k = 0; k < n; ++k) sum += t.weight[start + k];
      if (sum != 256) {
        int acc = 0;
        for (int k = 0; k < n; ++k) {
          t.weight[start + k] = t.weight[start + k] * 256 / sum;
          acc += t.weight[start + k];
        }
        t.weight[start] += 256 - acc;
      }
    }
    t.first.push_back(static_cast<int>(start));
    t.count.push_back(n);
  }
}

// The contiguous range [from, to) of destination indices whose nearest source lies in [0, limit).
static void NearestRange(int s0, int ns, int nd, int limit, int& from, int& to) {
  from = 0;
  to = nd;
  while (from < to && NearestSrc(from, s0, ns, nd) < 0) ++from;
  while (to > from && NearestSrc(to - 1, s0, ns, nd) >= limit) --to;
}

struct BlitSource {
  Canvas c;
  int x, y, w, h;  // source rectangle, canvas coordinates
};

// One fx x fy block's channel sums in the low four 16-bit lanes (fx * fy <= 256, so no lane overflows). FX and FY
// are the factors when known at compile time (0: not).
template <int FX, int FY>
static inline __m128i BlockSum(const uint32_t* p, ptrdiff_t pitch, int fx, int fy) {
  const __m128i zero = _mm_setzero_si128();
  if constexpr (FX != 0) fx = FX;
  if constexpr (FY != 0) fy = FY;
  __m128i acc = zero;
  for (int r = 0; r < fy; ++r, p = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(p) + pitch)) {
    int k = 0;
    for (; k + 4 <= fx; k += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      acc = _mm_add_epi16(acc, _mm_add_epi16(_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)));
    }
    for (; k + 2 <= fx; k += 2)
      acc = _mm_add_epi16(acc, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k)), zero));
    if (k < fx) acc = _mm_add_epi16(acc, _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p[k])), zero));
  }
  return _mm_add_epi16(acc, _mm_srli_si128(acc, 8));
}

// Four 16-bit channel sums per source column over `rows` rows from `first` (FY: the row count when known at compile
// time, 0: not), into acc. Four columns at a time, their sums held in registers across the rows.
template <int FY>
static void SumColumns(const uint32_t* first, ptrdiff_t pitch, int rows, int span, uint16_t* acc) {
  if constexpr (FY != 0) rows = FY;
  const __m128i zero = _mm_setzero_si128();
  int x = 0;
  for (; x + 4 <= span; x += 4) {
    __m128i lo = zero, hi = zero;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(first + x);
    for (int r = 0; r < rows; ++r, p += pitch) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
      hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + x * 4), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + x * 4 + 8), hi);
  }
  for (; x < span; ++x) {
    uint16_t* a = acc + x * 4;
    a[0] = a[1] = a[2] = a[3] = 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(first + x);
    for (int r = 0; r < rows; ++r, p += pitch)
      for (int k = 0; k < 4; ++k) a[k] = static_cast<uint16_t>(a[k] + p[k]);
  }
}

// SumColumns eight columns at a time (columns [0, returned) done): an AVX2 load covers eight pixels, whose
// in-lane unpacking gives columns 0 1 4 5 and 2 3 6 7, put back in order once per eight columns.
template <int FY>
__attribute__((target("avx2"))) static int SumColumnsAvx2(const uint32_t* first, ptrdiff_t pitch, int rows, int span,
                                                          uint16_t* acc) {
  if constexpr (FY != 0) rows = FY;
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 8 <= span; x += 8) {
    __m256i lo = zero, hi = zero;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(first + x);
    for (int r = 0; r < rows; ++r, p += pitch) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      lo = _mm256_add_epi16(lo, _mm256_unpacklo_epi8(v, zero));
      hi = _mm256_add_epi16(hi, _mm256_unpackhi_epi8(v, zero));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + x * 4), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + x * 4 + 16), _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  return x;
}

template <int FY>
static void SumColumnsFast(const uint32_t* first, ptrdiff_t pitch, int rows, int span, uint16_t* acc) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  const int done = avx2 ? SumColumnsAvx2<FY>(first, pitch, rows, span, acc) : 0;
  SumColumns<FY>(first + done, pitch, rows, span - done, acc + done * 4);
}

// The sums of up to 2 * K adjacent columns of acc, the first n of them, in the low four 16-bit lanes: K two-column
// reads with the columns past n masked off (keep[j][n]).
template <int K>
static inline __m128i SumBlockColumns(const uint16_t* a, int n, const __m128i (*keep)[9]) {
  __m128i sum = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)), keep[0][n]);
  for (int j = 1; j < K; ++j)
    sum = _mm_add_epi16(sum, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8 * j)), keep[j][n]));
  return _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
}

// One destination row of a shrink from the column sums: block j of destination pixel i is columns
// [at[i], at[i] + n[i]) of acc, scaled by scale[n[i]]. Two pixels at a time.
template <int K>
static void AverageBlocks(const uint16_t* acc, const int* at, const int* n, const __m128i (*keep)[9],
                          const __m128* scale, int cols, uint32_t* out) {
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 2 <= cols; i += 2) {
    const __m128i a = SumBlockColumns<K>(acc + at[i] * 4, n[i], keep);
    const __m128i b = SumBlockColumns<K>(acc + at[i + 1] * 4, n[i + 1], keep);
    const __m128i ab = _mm_unpacklo_epi64(a, b);
    const __m128i lo = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(ab, zero)), scale[n[i]]));
    const __m128i hi = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(ab, zero)), scale[n[i + 1]]));
    const __m128i px = _mm_packs_epi32(lo, hi);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(px, px));
  }
  if (i < cols) {
    const __m128i a = SumBlockColumns<K>(acc + at[i] * 4, n[i], keep);
    const __m128i v = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(a, zero)), scale[n[i]]));
    const __m128i px = _mm_packs_epi32(v, v);
    out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(px, px)));
  }
}

// Shrinking with an average over the covered source pixels: each destination pixel covers the source columns
// [x0 + i * ns / nd, x0 + (i + 1) * ns / nd) and the same for rows, clipped to the bitmap. The rows of a destination
// row are first summed per column in 16-bit lanes (fewer than 256 rows, so no lane overflows), then each block's
// columns (in 16-bit lanes too up to eight columns, at most 2040 per channel), then the sums are scaled by 1 / count
// in single precision (sums stay below 2^24, so they are exact) and rounded to nearest.
template <typename RowFn>
static void BoxShrink(const BlitSource& s, int dx, int dy, int w, int h, const Region& clip, RowFn&& row) {
  Region box = clip;
  box.IntersectRect(dx, dy, dx + w, dy + h);
  if (box.Empty()) return;
  const RECT ext = box.Box();
  const int cols = ext.right - ext.left;
  // Block i: columns [c0[i], c0[i] + n[i]) of the bitmap; at[i] counts from cmin (0 for an empty block).
  std::vector<int> c0(static_cast<size_t>(cols)), n(static_cast<size_t>(cols)), at(static_cast<size_t>(cols));
  int cmin = s.c.width, cmax = 0, widest = 0;
  for (int i = 0; i < cols; ++i) {
    const int di = ext.left - dx + i;
    int a = s.x + static_cast<int>(static_cast<int64_t>(di) * s.w / w);
    int b = s.x + static_cast<int>(static_cast<int64_t>(di + 1) * s.w / w);
    a = std::max(a, 0);
    b = std::min(b, s.c.width);
    if (b <= a) a = b = 0;
    c0[i] = a;
    n[i] = b - a;
    if (b > a) {
      cmin = std::min(cmin, a);
      cmax = std::max(cmax, b);
      widest = std::max(widest, b - a);
    }
  }
  if (cmax <= cmin) return;
  // Runs of destination columns with source pixels: only they are drawn.
  std::vector<std::pair<int, int>> runs;
  for (int i = 0; i < cols; ++i) {
    at[i] = n[i] > 0 ? c0[i] - cmin : 0;
    if (n[i] <= 0) continue;
    if (!runs.empty() && runs.back().second == i)
      runs.back().second = i + 1;
    else
      runs.emplace_back(i, i + 1);
  }
  const int span = cmax - cmin;
  // 1 / count for the block sizes that occur, as a division would give it.
  const int64_t maxCount = static_cast<int64_t>(widest) * (s.h / h + 1);
  std::vector<float> scales(static_cast<size_t>(std::min<int64_t>(maxCount, 65536) + 1));
  for (size_t k = 1; k < scales.size(); ++k) scales[k] = 1.0f / static_cast<float>(k);
  auto scaleOf = [&](int64_t count) {
    return count < static_cast<int64_t>(scales.size()) ? scales[static_cast<size_t>(count)]
                                                       : 1.0f / static_cast<float>(count);
  };
  // keep[j][m]: of columns 2j and 2j + 1, those below m.
  __m128i keep[4][9];
  for (int j = 0; j < 4; ++j)
    for (int m = 0; m <= 8; ++m)
      keep[j][m] = _mm_set_epi64x(m > 2 * j + 1 ? -1 : 0, m > 2 * j ? -1 : 0);
  // Column sums with room for the widest masked read past the last column.
  std::vector<uint16_t> accStore(static_cast<size_t>(span + 8) * 4);
  uint16_t* acc = accStore.data();
  std::vector<uint32_t> out(static_cast<size_t>(cols)), converted;
  __m128 scale[9];
  for (int y = ext.top; y < ext.bottom; ++y) {
    const int dj = y - dy;
    int r0 = s.y + static_cast<int>(static_cast<int64_t>(dj) * s.h / h);
    int r1 = s.y + static_cast<int>(static_cast<int64_t>(dj + 1) * s.h / h);
    r0 = std::max(r0, 0);
    r1 = std::min(r1, s.c.height);
    if (r1 <= r0) continue;
    const int rows = r1 - r0;
    const uint32_t* first = nullptr;  // pixel (cmin, r0)
    ptrdiff_t pitch = 0;
    if (s.c.bpp == 32) {
      first = s.c.Row32(r0) + cmin;
      pitch = s.c.pitch;
    } else {
      converted.resize(static_cast<size_t>(rows) * span);
      for (int k = 0; k < rows; ++k) Bgr24ToBgra(s.c.Row(r0 + k) + cmin * 3, converted.data() + k * span, span);
      first = converted.data();
      pitch = static_cast<ptrdiff_t>(span) * 4;
    }
    switch (rows) {
      case 1: SumColumnsFast<1>(first, pitch, rows, span, acc); break;
      case 2: SumColumnsFast<2>(first, pitch, rows, span, acc); break;
      case 3: SumColumnsFast<3>(first, pitch, rows, span, acc); break;
      case 4: SumColumnsFast<4>(first, pitch, rows, span, acc); break;
      default: SumColumnsFast<0>(first, pitch, rows, span, acc); break;
    }
    if (widest <= 8 && widest * rows <= 256) {
      for (int m = 0; m <= widest; ++m) scale[m] = _mm_set1_ps(scaleOf(static_cast<int64_t>(m) * rows));
      if (widest <= 4)
        AverageBlocks<2>(acc, at.data(), n.data(), keep, scale, cols, out.data());
      else
        AverageBlocks<4>(acc, at.data(), n.data(), keep, scale, cols, out.data());
    } else {
      const __m128i zero = _mm_setzero_si128();
      for (int i = 0; i < cols; ++i) {
        if (n[i] <= 0) continue;
        __m128i sum = zero;
        const uint16_t* a = acc + at[i] * 4;
        for (int q = 0; q < n[i]; ++q, a += 4)
          sum = _mm_add_epi32(sum, _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)), zero));
        const __m128i avg =
            _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(sum), _mm_set1_ps(scaleOf(static_cast<int64_t>(n[i]) * rows))));
        const __m128i packed = _mm_packs_epi32(avg, avg);
        out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(packed, packed)));
      }
    }
    ForEachBox(clip, ext.left, y, ext.right, y + 1, [&](int il, int, int ir, int) {
      for (const auto& [from, to] : runs) {
        const int l = std::max(il, ext.left + from), r = std::min(ir, ext.left + to);
        if (l < r) row(y, l, r - l, out.data() + (l - ext.left));
      }
    });
  }
}

// Shrinking by whole factors with the source rectangle inside the bitmap: each destination pixel sums its
// fx x fy block in 16-bit lanes held in registers (fx * fy <= 256, so no lane overflows), two pixels at a time.
template <int FX, int FY, typename RowFn>
static void BoxShrinkWholeFx(const BlitSource& s, int dx, int dy, int w, int h, int fx, int fy, const Region& clip,
                             RowFn&& row) {
  const __m128i zero = _mm_setzero_si128();
  const int count = fx * fy;
  const __m128 scale = _mm_set1_ps(1.0f / static_cast<float>(count));
  // Up to 16 pixels per block, (sum + count / 2) * ceil(65536 / count) >> 16 is the exact rounded average (checked
  // for every sum); larger blocks divide in single precision.
  const bool small = count <= 16;
  const __m128i half = _mm_set1_epi16(static_cast<short>(count / 2));
  const __m128i recip = _mm_set1_epi16(static_cast<short>((65536 + count - 1) / count));
  std::vector<uint32_t> out(static_cast<size_t>(w) + 1);
  ForEachBox(clip, dx, dy, dx + w, dy + h, [&](int il, int it, int ir, int ib) {
    for (int y = it; y < ib; ++y) {
      const uint32_t* srcRow = s.c.Row32(s.y + (y - dy) * fy) + s.x;
      int i = il;
      for (; i + 2 <= ir; i += 2) {
        const __m128i a = BlockSum<FX, FY>(srcRow + (i - dx) * fx, s.c.pitch, fx, fy);
        const __m128i b = BlockSum<FX, FY>(srcRow + (i + 1 - dx) * fx, s.c.pitch, fx, fy);
        const __m128i ab = _mm_unpacklo_epi64(a, b);
        if (small) {
          const __m128i avg = _mm_mulhi_epu16(_mm_add_epi16(ab, half), recip);
          _mm_storel_epi64(reinterpret_cast<__m128i*>(out.data() + (i - il)), _mm_packus_epi16(avg, avg));
          continue;
        }
        const __m128i lo = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(ab, zero)), scale));
        const __m128i hi = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(ab, zero)), scale));
        const __m128i px = _mm_packs_epi32(lo, hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out.data() + (i - il)), _mm_packus_epi16(px, px));
      }
      if (i < ir) {
        const __m128i a = BlockSum<FX, FY>(srcRow + (i - dx) * fx, s.c.pitch, fx, fy);
        const __m128i v = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(a, zero)), scale));
        const __m128i px = _mm_packs_epi32(v, v);
        out[i - il] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(px, px)));
      }
      row(y, il, ir - il, out.data());
    }
  });
}

template <typename RowFn>
static void BoxShrinkWhole(const BlitSource& s, int dx, int dy, int w, int h, int fx, int fy, const Region& clip,
                           RowFn&& row) {
  // The common preview factors get loops the compiler can unroll.
  if (fx == 2 && fy == 2) BoxShrinkWholeFx<2, 2>(s, dx, dy, w, h, fx, fy, clip, row);
  else if (fx == 4 && fy == 3) BoxShrinkWholeFx<4, 3>(s, dx, dy, w, h, fx, fy, clip, row);
  else if (fx == 4 && fy == 4) BoxShrinkWholeFx<4, 4>(s, dx, dy, w, h, fx, fy, clip, row);
  else if (fx == 2) BoxShrinkWholeFx<2, 0>(s, dx, dy, w, h, fx, fy, clip, row);
  else if (fx == 4) BoxShrinkWholeFx<4, 0>(s, dx, dy, w, h, fx, fy, clip, row);
  else BoxShrinkWholeFx<0, 0>(s, dx, dy, w, h, fx, fy, clip, row);
}

// (h0 * w0 + h1 * w1 + 0x8000) >> 16 for 16-bit lanes of two weighted rows (weights summing to 256), as bytes.
static void BlendRows(const uint16_t* h0, const uint16_t* h1, int w0, int w1, uint8_t* out, int n) {
  int k = 0;
  const __m128i a = _mm_set1_epi16(static_cast<short>(w0)), b = _mm_set1_epi16(static_cast<short>(w1));
  const __m128i half = _mm_set1_epi32(0x8000);
  for (; k + 8 <= n; k += 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h0 + k));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h1 + k));
    const __m128i xl = _mm_mullo_epi16(x, a), xh = _mm_mulhi_epu16(x, a);
    const __m128i yl = _mm_mullo_epi16(y, b), yh = _mm_mulhi_epu16(y, b);
    const __m128i lo = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(xl, xh), _mm_unpacklo_epi16(yl, yh)), half);
    const __m128i hi = _mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(xl, xh), _mm_unpackhi_epi16(yl, yh)), half);
    const __m128i words = _mm_packs_epi32(_mm_srli_epi32(lo, 16), _mm_srli_epi32(hi, 16));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(words, words));
  }
  for (; k < n; ++k) out[k] = static_cast<uint8_t>((h0[k] * static_cast<uint32_t>(w0) + h1[k] * static_cast<uint32_t>(w1) + 0x8000) >> 16);
}

// Smooth growth, at most two taps on each axis (a whole picture scaled up, as the live picture is to its output):
// each source row is weighted across once into 16-bit lanes, and each destination row blends two of them. The
// arithmetic is the general path's, so are the pixels, at a fraction of the work. False when a pixel has no tap
// or more than two.
template <typename RowFn>
static bool GrowTwoTaps(const BlitSource& s, int dx, int dy, int w, int h, const Region& clip, RowFn&& row) {
  if (s.w > w || s.h > h) return false;
  Region box = clip;
  box.IntersectRect(dx, dy, dx + w, dy + h);
  if (box.Empty()) return true;
  const RECT ext = box.Box();
  thread_local Taps tx, ty;
  SmoothTaps(s.x, s.w, w, s.c.width, ext.left - dx, ext.right - dx, tx);
  SmoothTaps(s.y, s.h, h, s.c.height, ext.top - dy, ext.bottom - dy, ty);
  for (const Taps* t : {&tx, &ty})
    for (int n : t->count)
      if (n < 1 || n > 2) return false;
  const int cols = ext.right - ext.left;
  thread_local std::vector<uint16_t> weighed[2];
  thread_local std::vector<uint32_t> tmp, out;
  int held[2] = {-1, -1};
  for (auto& v : weighed) v.resize(static_cast<size_t>(cols) * 4);
  out.resize(static_cast<size_t>(cols));
  // The weighted row of source row sy, in slot `into` (kept while the next destination rows use it).
  auto weigh = [&](int sy, int into) {
    const uint32_t* src = LoadRow(s.c, 0, sy, s.c.width, tmp);
    uint16_t* d = weighed[into].data();
    for (int i = 0; i < cols; ++i, d += 4) {
      const int f = tx.first[i];
      const uint32_t p = src[tx.src[f]], w0 = static_cast<uint32_t>(tx.weight[f]);
      const uint32_t q = tx.count[i] == 2 ? src[tx.src[f + 1]] : 0, w1 = tx.count[i] == 2 ? static_cast<uint32_t>(tx.weight[f + 1]) : 0;
      for (int c = 0; c < 4; ++c)
        d[c] = static_cast<uint16_t>(((p >> (8 * c)) & 0xFF) * w0 + ((q >> (8 * c)) & 0xFF) * w1);
    }
    held[into] = sy;
  };
  auto slotOf = [&](int sy) {
    if (held[0] == sy) return 0;
    if (held[1] == sy) return 1;
    return -1;
  };
  for (int y = ext.top; y < ext.bottom; ++y) {
    const int j = y - ext.top, f = ty.first[j];
    const int sy0 = ty.src[f], sy1 = ty.count[j] == 2 ? ty.src[f + 1] : sy0;
    const int w0 = ty.weight[f], w1 = ty.count[j] == 2 ? ty.weight[f + 1] : 0;
    int a = slotOf(sy0);
    if (a < 0) {
      a = slotOf(sy1) == 0 ? 1 : 0;
      weigh(sy0, a);
    }
    int b = slotOf(sy1);
    if (b < 0) {
      b = 1 - a;
      weigh(sy1, b);
    }
    BlendRows(weighed[a].data(), weighed[b].data(), w0, w1, reinterpret_cast<uint8_t*>(out.data()), cols * 4);
    ForEachBox(clip, ext.left, y, ext.right, y + 1,
               [&](int il, int, int ir, int) { row(y, il, ir - il, out.data() + (il - ext.left)); });
  }
  return true;
}

// Resamples the source rectangle to a w x h destination rectangle at (dx, dy), calling `row(y, x, n, pixels)`
// for each clipped destination run with the resampled source pixels. `smooth` selects HALFTONE sampling.
template <typename RowFn>
static void Resample(const BlitSource& s, int dx, int dy, int w, int h, const Region& clip, bool smooth,
                     RowFn&& row) {
  if (w <= 0 || h <= 0 || s.w <= 0 || s.h <= 0) return;
  std::vector<uint32_t> out, tmp;
  if (s.w == w && s.h == h) {
    // Unscaled: clip to the source bounds and copy runs.
    const int l = dx + std::max(0, -s.x), t = dy + std::max(0, -s.y);
    const int r = dx + std::min(w, s.c.width - s.x), b = dy + std::min(h, s.c.height - s.y);
    ForEachBox(clip, l, t, r, b, [&](int il, int it, int ir, int ib) {
      for (int y = it; y < ib; ++y) {
        const uint32_t* src = LoadRow(s.c, s.x + il - dx, s.y + y - dy, ir - il, tmp);
        row(y, il, ir - il, src);
      }
    });
    return;
  }
  if (!smooth) {
    int cx0, cx1, cy0, cy1;
    NearestRange(s.x, s.w, w, s.c.width, cx0, cx1);
    NearestRange(s.y, s.h, h, s.c.height, cy0, cy1);
    // Only the columns the clip can show are mapped: a destination of any width costs what is visible.
    Region box = clip;
    box.IntersectRect(dx + cx0, dy + cy0, dx + cx1, dy + cy1);
    if (box.Empty()) return;
    const RECT ext = box.Box();
    std::vector<int> xmap(static_cast<size_t>(ext.right - ext.left));
    for (int i = ext.left; i < ext.right; ++i) xmap[i - ext.left] = NearestSrc(i - dx, s.x, s.w, w);
    ForEachBox(clip, dx + cx0, dy + cy0, dx + cx1, dy + cy1, [&](int il, int it, int ir, int ib) {
      out.resize(static_cast<size_t>(ir - il));
      for (int y = it; y < ib; ++y) {
        const int sy = NearestSrc(y - dy, s.y, s.h, h);
        const uint32_t* src;
        if (s.c.bpp == 32) {
          src = s.c.Row32(sy);
        } else {
          src = LoadRow(s.c, 0, sy, s.c.width, tmp);
        }
        const int* xm = xmap.data() + (il - ext.left);
        for (int x = 0; x < ir - il; ++x) out[x] = src[xm[x]];
        row(y, il, ir - il, out.data());
      }
    });
    return;
  }
  if (s.c.bpp == 32 && s.w % w == 0 && s.h % h == 0 && (s.w / w) * (s.h / h) <= 256 && s.x >= 0 && s.y >= 0 &&
      s.x + s.w <= s.c.width && s.y + s.h <= s.c.height) {
    BoxShrinkWhole(s, dx, dy, w, h, s.w / w, s.h / h, clip, row);
    return;
  }
  if (s.w >= w && s.h >= h && s.h / h < 256) {
    BoxShrink(s, dx, dy, w, h, clip, row);
    return;
  }
  if (GrowTwoTaps(s, dx, dy, w, h, clip, row)) return;
  // Smooth: separable taps; a destination pixel with no source tap is left alone.
  Region box = clip;
  box.IntersectRect(dx, dy, dx + w, dy + h);
  if (box.Empty()) return;
  const RECT ext = box.Box();
  Taps tx, ty;
  SmoothTaps(s.x, s.w, w, s.c.width, ext.left - dx, ext.right - dx, tx);
  SmoothTaps(s.y, s.h, h, s.c.height, ext.top - dy, ext.bottom - dy, ty);
  const int cols = ext.right - ext.left;
  // Accumulators: two channels per 64-bit word (32-bit lanes).
  std::vector<uint64_t> accRB(static_cast<size_t>(cols)), accAG(static_cast<size_t>(cols));
  std::vector<uint32_t> hRB(static_cast<size_t>(cols)), hAG(static_cast<size_t>(cols));
  out.resize(static_cast<size_t>(cols));
  for (int y = ext.top; y < ext.bottom; ++y) {
    const int j = y - ext.top;
    if (ty.count[j] == 0) continue;
    std::fill(accRB.begin(), accRB.end(), 0);
    std::fill(accAG.begin(), accAG.end(), 0);
    for (int k = 0; k < ty.count[j]; ++k) {
      const int sy = ty.src[ty.first[j] + k];
      const uint64_t wy = static_cast<uint64_t>(ty.weight[ty.first[j] + k]);
      const uint32_t* src = LoadRow(s.c, 0, sy, s.c.width, tmp);
      // Horizontal taps: each 16-bit lane holds channel * weight (at most 255 * 256).
      for (int i = 0; i < cols; ++i) {
        uint32_t rb = 0, ag = 0;
        const int f = tx.first[i], n = tx.count[i];
        for (int q = 0; q < n; ++q) {
          const uint32_t p = src[tx.src[f + q]];
          const uint32_t wx = static_cast<uint32_t>(tx.weight[f + q]);
          rb += (p & 0x00FF00FFu) * wx;
          ag += ((p >> 8) & 0x00FF00FFu) * wx;
        }
        hRB[i] = rb;
        hAG[i] = ag;
      }
      for (int i = 0; i < cols; ++i) {
        accRB[i] += ((hRB[i] & 0xFFFFu) | (static_cast<uint64_t>(hRB[i] >> 16) << 32)) * wy;
        accAG[i] += ((hAG[i] & 0xFFFFu) | (static_cast<uint64_t>(hAG[i] >> 16) << 32)) * wy;
      }
    }
    for (int i = 0; i < cols; ++i) {
      const uint64_t rb = accRB[i] + 0x0000800000008000ull, ag = accAG[i] + 0x0000800000008000ull;
      const uint32_t b = static_cast<uint32_t>((rb >> 16) & 0xFF), r = static_cast<uint32_t>((rb >> 48) & 0xFF);
      const uint32_t g = static_cast<uint32_t>((ag >> 16) & 0xFF), a = static_cast<uint32_t>((ag >> 48) & 0xFF);
      out[i] = b | (g << 8) | (r << 16) | (a << 24);
    }
    // Emit the runs inside the clip and with source taps.
    ForEachBox(clip, ext.left, y, ext.right, y + 1, [&](int il, int, int ir, int) {
      int x = il;
      while (x < ir) {
        while (x < ir && tx.count[x - ext.left] == 0) ++x;
        int e = x;
        while (e < ir && tx.count[e - ext.left] != 0) ++e;
        if (e > x) row(y, x, e - x, out.data() + (x - ext.left));
        x = e;
      }
    });
  }
}

// Destination rows of 24-bit canvases are written back after the operation.
template <typename Op>
static void WriteRuns(const Canvas& d, int y, int x, int n, const uint32_t* src, std::vector<uint32_t>& buf, Op&& op) {
  uint32_t* dst = LoadRow(d, x, y, n, buf);
  op(dst, src, n);
  if (d.bpp != 32) StoreRow(d, x, y, n, dst);
}

static inline uint32_t Div255(uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

static inline __m128i Div255x8(__m128i x) {
  x = _mm_add_epi16(x, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Per-pixel alpha, premultiplied source: s' = s * ca / 255; d = s' + d * (255 - s'.a) / 255.
static void BlendPixelAlpha(uint32_t* d, const uint32_t* s, int n, uint32_t ca) {
  int i = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i ca16 = _mm_set1_epi16(static_cast<short>(ca));
  const __m128i k255 = _mm_set1_epi16(255);
  for (; i + 4 <= n; i += 4) {
    __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    __m128i slo = _mm_unpacklo_epi8(sv, zero), shi = _mm_unpackhi_epi8(sv, zero);
    if (ca != 255) {
      slo = Div255x8(_mm_mullo_epi16(slo, ca16));
      shi = Div255x8(_mm_mullo_epi16(shi, ca16));
    }
    __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF);
    __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF);
    alo = _mm_sub_epi16(k255, alo);
    ahi = _mm_sub_epi16(k255, ahi);
    __m128i dlo = Div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), alo));
    __m128i dhi = Div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), ahi));
    __m128i r = _mm_packus_epi16(_mm_add_epi16(slo, dlo), _mm_add_epi16(shi, dhi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), r);
  }
  for (; i < n; ++i) {
    uint32_t sp = s[i], dp = d[i], out = 0;
    uint32_t sc[4], sa;
    for (int k = 0; k < 4; ++k) {
      uint32_t v = (sp >> (8 * k)) & 0xFF;
      sc[k] = ca == 255 ? v : Div255(v * ca);
    }
    sa = sc[3];
    for (int k = 0; k < 4; ++k) {
      uint32_t v = sc[k] + Div255(((dp >> (8 * k)) & 0xFF) * (255 - sa));
      out |= std::min<uint32_t>(v, 255) << (8 * k);
    }
    d[i] = out;
  }
}

// Constant alpha only: d = (s * ca + d * (255 - ca)) / 255, every byte.
static void BlendConstAlpha(uint32_t* d, const uint32_t* s, int n, uint32_t ca) {
  int i = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i ca16 = _mm_set1_epi16(static_cast<short>(ca));
  const __m128i ia16 = _mm_set1_epi16(static_cast<short>(255 - ca));
  for (; i + 4 <= n; i += 4) {
    __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(sv, zero), ca16),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), ia16));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(sv, zero), ca16),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), ia16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(Div255x8(lo), Div255x8(hi)));
  }
  for (; i < n; ++i) {
    uint32_t sp = s[i], dp = d[i], out = 0;
    for (int k = 0; k < 4; ++k)
      out |= Div255(((sp >> (8 * k)) & 0xFF) * ca + ((dp >> (8 * k)) & 0xFF) * (255 - ca)) << (8 * k);
    d[i] = out;
  }
}

struct DcView {
  Dc* dc = nullptr;
  Canvas c;
};

static bool Open(HDC h, DcView& v) {
  v.dc = GetDc(h);
  if (!v.dc) return false;
  v.c = v.dc->View();
  return v.c.Valid();
}

// Copies the source rectangle when it shares pixels with the destination, so overlapping blits read the
// original pixels.
static void SnapshotIfShared(BlitSource& s, const Canvas& d, std::vector<uint32_t>& store) {
  if (s.c.row0 != d.row0) return;
  const int l = std::max(0, s.x), t = std::max(0, s.y);
  const int r = std::min(s.c.width, s.x + s.w), b = std::min(s.c.height, s.y + s.h);
  Canvas snap;
  snap.bpp = 32;
  snap.width = s.c.width;
  snap.height = s.c.height;
  if (r <= l || b <= t) {
    store.assign(1, 0);
    snap.row0 = reinterpret_cast<uint8_t*>(store.data());
    snap.width = snap.height = 0;
    s.c = snap;
    return;
  }
  // A buffer covering [l, r) x [t, b), addressed as if it were the whole canvas.
  const int w = r - l;
  store.resize(static_cast<size_t>(w) * (b - t));
  std::vector<uint32_t> tmp;
  for (int y = t; y < b; ++y) {
    const uint32_t* src = LoadRow(s.c, l, y, w, tmp);
    std::memcpy(store.data() + static_cast<size_t>(y - t) * w, src, static_cast<size_t>(w) * 4);
  }
  snap.pitch = static_cast<ptrdiff_t>(w) * 4;
  snap.row0 = reinterpret_cast<uint8_t*>(store.data()) - static_cast<ptrdiff_t>(t) * snap.pitch - l * 4;
  // Bounds stay those of the copied area.
  snap.width = r;
  snap.height = b;
  s.c = snap;
}

// The screen DC draws nowhere, but reading it reads the desktop: the source rectangle is fetched from the
// display into a buffer of the calling thread (kept, so a capture thread does not fault in fresh pages for every
// frame), addressed as if it were the whole screen. False when the display cannot be read.
static bool SnapshotScreen(BlitSource& s) {
  thread_local std::vector<uint32_t> store;
  const int l = std::max(0, s.x), t = std::max(0, s.y);
  const int r = s.x + s.w, b = s.y + s.h;
  if (r <= l || b <= t) return false;
  if (!CurrentBackend().ReadScreen(RECT{l, t, r, b}, store)) return false;
  const int w = r - l;
  s.c.bpp = 32;
  s.c.pitch = static_cast<ptrdiff_t>(w) * 4;
  s.c.row0 = reinterpret_cast<uint8_t*>(store.data()) - static_cast<ptrdiff_t>(t) * s.c.pitch - l * 4;
  s.c.width = r;
  s.c.height = b;
  return true;
}

}  // namespace plat::gdi

using namespace plat::gdi;
using plat::HandleValue;
using plat::MakeHandle;

static uint32_t SysBrushPixel(uintptr_t v) {
  // (HBRUSH)(COLOR_xxx + 1): the system colour brushes.
  const int index = static_cast<int>(v - 1);
  switch (index) {
    case COLOR_WINDOW:
    case COLOR_WINDOWTEXT:
    case COLOR_BTNFACE:
    case COLOR_BTNSHADOW:
    case COLOR_HIGHLIGHT: return PixelOf(GetSysColor(index));
    default: return PixelOf(RGB(192, 192, 192));
  }
}

static bool BrushPixel(Dc& dc, HBRUSH brush, uint32_t& out) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(brush);
  if (v > 0 && v <= 64) {
    out = SysBrushPixel(v);
    return true;
  }
  auto b = GetBrush(brush);
  if (!b) return false;
  auto c = BrushColor(dc, b.get());
  if (!c) return false;
  out = PixelOf(*c);
  return true;
}

int FillRect(HDC h, const RECT* rc, HBRUSH brush) {
  DcView v;
  if (!rc || !Open(h, v)) return 0;
  uint32_t px;
  if (!BrushPixel(*v.dc, brush, px)) return reinterpret_cast<uintptr_t>(brush) != 0 && GetBrush(brush) ? 1 : 0;
  const int dx = v.dc->Dx(), dy = v.dc->Dy();
  FillSolid(v.c, v.dc->Clip(v.c), rc->left + dx, rc->top + dy, rc->right + dx, rc->bottom + dy, px);
  return 1;
}

int FrameRect(HDC h, const RECT* rc, HBRUSH brush) {
  DcView v;
  if (!rc || !Open(h, v)) return 0;
  uint32_t px;
  if (!BrushPixel(*v.dc, brush, px)) return 0;
  const int dx = v.dc->Dx(), dy = v.dc->Dy();
  const int l = rc->left + dx, t = rc->top + dy, r = rc->right + dx, b = rc->bottom + dy;
  if (r <= l || b <= t) return 1;
  Region clip = v.dc->Clip(v.c);
  FillSolid(v.c, clip, l, t, r, t + 1, px);
  FillSolid(v.c, clip, l, b - 1, r, b, px);
  FillSolid(v.c, clip, l, t + 1, l + 1, b - 1, px);
  FillSolid(v.c, clip, r - 1, t + 1, r, b - 1, px);
  return 1;
}

BOOL InvertRect(HDC h, const RECT* rc) {
  DcView v;
  if (!rc || !Open(h, v)) return FALSE;
  const int dx = v.dc->Dx(), dy = v.dc->Dy();
  std::vector<uint32_t> buf;
  ForEachBox(v.dc->Clip(v.c), rc->left + dx, rc->top + dy, rc->right + dx, rc->bottom + dy,
             [&](int l, int t, int r, int b) {
               for (int y = t; y < b; ++y) {
                 uint32_t* row = LoadRow(v.c, l, y, r - l, buf);
                 for (int x = 0; x < r - l; ++x) row[x] = (row[x] ^ 0x00FFFFFFu) | 0xFF000000u;
                 StoreRow(v.c, l, y, r - l, row);
               }
             });
  return TRUE;
}

BOOL DrawFocusRect(HDC h, const RECT* rc) {
  DcView v;
  if (!rc || !Open(h, v)) return FALSE;
  const int dx = v.dc->Dx(), dy = v.dc->Dy();
  const int l = rc->left + dx, t = rc->top + dy, r = rc->right + dx, b = rc->bottom + dy;
  if (r <= l || b <= t) return TRUE;
  Region clip = v.dc->Clip(v.c);
  // A dotted frame drawn by inverting every other pixel, so a second call erases it.
  auto flip = [&](int x, int y) {
    if (((x - l) + (y - t)) & 1) return;
    if (!pixman_region32_contains_point(&clip.r, x, y, nullptr)) return;
    if (v.c.bpp == 32) {
      uint32_t& p = v.c.Row32(y)[x];
      p = (p ^ 0x00FFFFFFu) | 0xFF000000u;
    } else {
      uint8_t* p = v.c.Row(y) + x * 3;
      p[0] ^= 0xFF;
      p[1] ^= 0xFF;
      p[2] ^= 0xFF;
    }
  };
  for (int x = l; x < r; ++x) {
    flip(x, t);
    if (b - 1 != t) flip(x, b - 1);
  }
  for (int y = t + 1; y < b - 1; ++y) {
    flip(l, y);
    if (r - 1 != l) flip(r - 1, y);
  }
  return TRUE;
}

BOOL PatBlt(HDC h, int x, int y, int w, int hh, DWORD rop) {
  DcView v;
  if (!Open(h, v) || RopUsesSource(rop) || !KnownRop(rop)) return FALSE;
  if (w <= 0 || hh <= 0) return TRUE;
  uint32_t pat = 0;
  if (!BrushPixel(*v.dc, v.dc->st.hbrush, pat)) pat = 0;
  const int dx = v.dc->Dx(), dy = v.dc->Dy();
  std::vector<uint32_t> buf;
  ForEachBox(v.dc->Clip(v.c), x + dx, y + dy, x + w + dx, y + hh + dy, [&](int l, int t, int r, int b) {
    for (int yy = t; yy < b; ++yy) {
      uint32_t* row = LoadRow(v.c, l, yy, r - l, buf);
      for (int i = 0; i < r - l; ++i) row[i] = Rop3(rop, 0, row[i], pat) | (rop == PATCOPY ? 0xFF000000u : 0);
      StoreRow(v.c, l, yy, r - l, row);
    }
  });
  return TRUE;
}

static BOOL Blit(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop,
                 bool stretch) {
  DcView d;
  if (!Open(dst, d) || !KnownRop(rop)) return FALSE;
  if (!RopUsesSource(rop)) return PatBlt(dst, x, y, w, h, rop);
  DcView s;
  if (!GetDc(src)) return FALSE;
  if (w <= 0 || h <= 0 || ws <= 0 || hs <= 0) return TRUE;
  if (!Open(src, s)) return TRUE;
  BlitSource bs{s.c, xs + s.dc->Dx(), ys + s.dc->Dy(), ws, hs};
  std::vector<uint32_t> snapshot;
  if (s.dc->kind == Dc::Kind::Screen) {
    if (!SnapshotScreen(bs)) return TRUE;
  } else {
    SnapshotIfShared(bs, d.c, snapshot);
  }
  uint32_t pat = 0;
  if (!BrushPixel(*d.dc, d.dc->st.hbrush, pat)) pat = 0;
  const bool smooth = stretch && d.dc->st.stretchMode == HALFTONE;
  std::vector<uint32_t> buf;
  Resample(bs, x + d.dc->Dx(), y + d.dc->Dy(), w, h, d.dc->Clip(d.c), smooth,
           [&](int yy, int xx, int n, const uint32_t* px) {
             if (rop == SRCCOPY) {
               StoreRow(d.c, xx, yy, n, px);
               return;
             }
             WriteRuns(d.c, yy, xx, n, px, buf, [&](uint32_t* o, const uint32_t* sp, int k) {
               for (int i = 0; i < k; ++i) o[i] = Rop3(rop, sp[i], o[i], pat);
             });
           });
  if (d.dc->presentWindow) {
    const int l = x + d.dc->Dx(), t = y + d.dc->Dy();
    plat::PresentSurfaceRect(d.dc->presentWindow, RECT{l, t, l + w, t + h});
  }
  return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop) {
  return Blit(dst, x, y, w, h, src, xs, ys, w, h, rop, false);
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop) {
  return Blit(dst, x, y, w, h, src, xs, ys, ws, hs, rop, true);
}

BOOL AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, BLENDFUNCTION bf) {
  DcView d, s;
  if (!Open(dst, d) || !GetDc(src) || bf.BlendOp != AC_SRC_OVER) return FALSE;
  if (w <= 0 || h <= 0 || ws <= 0 || hs <= 0) return TRUE;
  if (!Open(src, s)) return TRUE;
  BlitSource bs{s.c, xs + s.dc->Dx(), ys + s.dc->Dy(), ws, hs};
  std::vector<uint32_t> snapshot, buf;
  SnapshotIfShared(bs, d.c, snapshot);
  const uint32_t ca = bf.SourceConstantAlpha;
  const bool perPixel = (bf.AlphaFormat & AC_SRC_ALPHA) != 0;
  if (!perPixel && ca == 0) return TRUE;
  Resample(bs, x + d.dc->Dx(), y + d.dc->Dy(), w, h, d.dc->Clip(d.c), false,
           [&](int yy, int xx, int n, const uint32_t* px) {
             WriteRuns(d.c, yy, xx, n, px, buf, [&](uint32_t* o, const uint32_t* sp, int k) {
               if (perPixel) BlendPixelAlpha(o, sp, k, ca);
               else BlendConstAlpha(o, sp, k, ca);
             });
           });
  return TRUE;
}

BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, UINT key) {
  DcView d, s;
  if (!Open(dst, d) || !GetDc(src)) return FALSE;
  if (w <= 0 || h <= 0 || ws <= 0 || hs <= 0) return TRUE;
  if (!Open(src, s)) return TRUE;
  BlitSource bs{s.c, xs + s.dc->Dx(), ys + s.dc->Dy(), ws, hs};
  std::vector<uint32_t> snapshot, buf;
  SnapshotIfShared(bs, d.c, snapshot);
  const uint32_t keyPx = PixelOf(key) & 0x00FFFFFFu;
  Resample(bs, x + d.dc->Dx(), y + d.dc->Dy(), w, h, d.dc->Clip(d.c), false,
           [&](int yy, int xx, int n, const uint32_t* px) {
             WriteRuns(d.c, yy, xx, n, px, buf, [&](uint32_t* o, const uint32_t* sp, int k) {
               for (int i = 0; i < k; ++i)
                 if ((sp[i] & 0x00FFFFFFu) != keyPx) o[i] = sp[i];
             });
           });
  return TRUE;
}

// Colour at index i of n between a and b: the ends are exactly a and b.
static inline uint32_t Lerp8(uint32_t a, uint32_t b, int i, int n) {
  if (n <= 1) return a;
  return static_cast<uint32_t>((static_cast<int>(a) * (n - 1 - i) + static_cast<int>(b) * i + (n - 1) / 2) / (n - 1));
}

BOOL GradientFill(HDC h, PTRIVERTEX vx, ULONG nv, PVOID mesh, ULONG nm, ULONG mode) {
  DcView v;
  if (!Open(h, v) || !vx || !mesh) return FALSE;
  if (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V) return FALSE;
  const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
  Region clip = v.dc->Clip(v.c);
  const int dx = v.dc->Dx(), dy = v.dc->Dy();
  std::vector<uint32_t> line, buf;
  for (ULONG m = 0; m < nm; ++m) {
    if (rects[m].UpperLeft >= nv || rects[m].LowerRight >= nv) return FALSE;
    TRIVERTEX a = vx[rects[m].UpperLeft], b = vx[rects[m].LowerRight];
    const bool horizontal = mode == GRADIENT_FILL_RECT_H;
    // The colours follow their vertices whichever way round the rectangle is given.
    if (horizontal ? a.x > b.x : a.y > b.y) std::swap(a, b);
    const int l = std::min(a.x, b.x) + dx, r = std::max(a.x, b.x) + dx;
    const int t = std::min(a.y, b.y) + dy, btm = std::max(a.y, b.y) + dy;
    if (r <= l || btm <= t) continue;
    const int n = horizontal ? r - l : btm - t;
    line.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const uint32_t rr = Lerp8(a.Red >> 8, b.Red >> 8, i, n), gg = Lerp8(a.Green >> 8, b.Green >> 8, i, n),
                     bb = Lerp8(a.Blue >> 8, b.Blue >> 8, i, n);
      line[i] = 0xFF000000u | (rr << 16) | (gg << 8) | bb;
    }
    ForEachBox(clip, l, t, r, btm, [&](int il, int it, int ir, int ib) {
      for (int y = it; y < ib; ++y) {
        if (horizontal) {
          StoreRow(v.c, il, y, ir - il, line.data() + (il - l));
        } else {
          buf.assign(static_cast<size_t>(ir - il), line[y - t]);
          StoreRow(v.c, il, y, ir - il, buf.data());
        }
      }
    });
  }
  return TRUE;
}

COLORREF GetPixel(HDC h, int x, int y) {
  DcView v;
  if (!Open(h, v)) return CLR_INVALID;
  x += v.dc->Dx();
  y += v.dc->Dy();
  Region clip = v.dc->Clip(v.c);
  if (!pixman_region32_contains_point(&clip.r, x, y, nullptr)) return CLR_INVALID;
  std::vector<uint32_t> buf;
  return ColorOf(*LoadRow(v.c, x, y, 1, buf));
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF c) {
  DcView v;
  if (!Open(h, v)) return CLR_INVALID;
  x += v.dc->Dx();
  y += v.dc->Dy();
  Region clip = v.dc->Clip(v.c);
  if (!pixman_region32_contains_point(&clip.r, x, y, nullptr)) return CLR_INVALID;
  const uint32_t px = PixelOf(c);
  StoreRow(v.c, x, y, 1, &px);
  return c & 0xFFFFFF;
}

BOOL SetPixelV(HDC h, int x, int y, COLORREF c) { return SetPixel(h, x, y, c) != CLR_INVALID; }

// The source is a packed DIB; ySrc counts from the bottom of a bottom-up DIB.
int StretchDIBits(HDC h, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                  const BITMAPINFO* info, UINT, DWORD rop) {
  DcView d;
  if (!Open(h, d) || !bits || !info || !KnownRop(rop)) return 0;
  const BITMAPINFOHEADER& bh = info->bmiHeader;
  if ((bh.biBitCount != 32 && bh.biBitCount != 24) || bh.biWidth <= 0 || bh.biHeight == 0 ||
      (bh.biCompression != BI_RGB && bh.biCompression != BI_BITFIELDS))
    return 0;
  if (wd <= 0 || hd <= 0 || ws <= 0 || hs <= 0) return 0;
  const bool topDown = bh.biHeight < 0;
  const int rows = topDown ? -bh.biHeight : bh.biHeight;
  const ptrdiff_t stride = ((static_cast<ptrdiff_t>(bh.biWidth) * bh.biBitCount + 31) / 32) * 4;
  Canvas c;
  c.width = bh.biWidth;
  c.height = rows;
  c.bpp = bh.biBitCount;
  uint8_t* base = const_cast<uint8_t*>(static_cast<const uint8_t*>(bits));
  c.row0 = topDown ? base : base + stride * (rows - 1);
  c.pitch = topDown ? stride : -stride;
  BlitSource bs{c, xs, topDown ? ys : rows - ys - hs, ws, hs};
  uint32_t pat = 0;
  if (!BrushPixel(*d.dc, d.dc->st.hbrush, pat)) pat = 0;
  const bool smooth = d.dc->st.stretchMode == HALFTONE;
  std::vector<uint32_t> buf;
  Resample(bs, xd + d.dc->Dx(), yd + d.dc->Dy(), wd, hd, d.dc->Clip(d.c), smooth,
           [&](int yy, int xx, int n, const uint32_t* px) {
             if (rop == SRCCOPY) {
               StoreRow(d.c, xx, yy, n, px);
               return;
             }
             WriteRuns(d.c, yy, xx, n, px, buf, [&](uint32_t* o, const uint32_t* sp, int k) {
               for (int i = 0; i < k; ++i) o[i] = Rop3(rop, sp[i], o[i], pat);
             });
           });
  return hs;
}

int SetDIBitsToDevice(HDC h, int xd, int yd, DWORD w, DWORD hh, int xs, int ys, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  if (!info || startScan != 0) return 0;
  const int rows = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
  if (static_cast<int64_t>(lines) < rows) return 0;
  return StretchDIBits(h, xd, yd, static_cast<int>(w), static_cast<int>(hh), xs, ys, static_cast<int>(w),
                       static_cast<int>(hh), bits, info, usage, SRCCOPY) ? static_cast<int>(lines) : 0;
}
