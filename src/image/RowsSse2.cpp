// The row kernels in SSE2, the x86-64 baseline.
//
// Vertical blend in signed 16-bit lanes: with T' = top - 32768 and
// B' = bottom - 32768, (255 - wy) * top + wy * bottom
// = (255 - wy) * T' + wy * B' + 255 * 32768, and pmaddwd forms the first two
// terms exactly in 32 bits (at most 255 * 32768 in magnitude).
#include <emmintrin.h>

#include <cstring>

#include "image/RowKernels.h"

namespace vizo::rows {
namespace {

// Four channels of one word (fourth byte cleared), widened to 16 bits, in both halves.
inline __m128i Widen2(uint32_t word) {
  const __m128i w = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word & 0x00FFFFFFu)),
                                      _mm_setzero_si128());
  return _mm_unpacklo_epi64(w, w);
}

inline __m128i Pair(uint32_t wy) { return _mm_set1_epi32(static_cast<int>((wy << 16) | (255 - wy))); }

// Two pixels from the interleaved horizontal sums: ((255 - wy) * t + wy * b) >> 16.
inline __m128i Blend2(__m128i t, __m128i b, __m128i pairLo, __m128i pairHi) {
  const __m128i bias = _mm_set1_epi32(255 * 32768);
  __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(t, b), pairLo);
  __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(t, b), pairHi);
  lo = _mm_srli_epi32(_mm_add_epi32(lo, bias), 16);
  hi = _mm_srli_epi32(_mm_add_epi32(hi, bias), 16);
  return _mm_packs_epi32(lo, hi);
}

// Tone of eight channels 0..255 in 16-bit lanes, before the final packus.
// The saturating add and the 16-bit gain clamp d and the gain exactly where
// the true result saturates anyway; mullo/mulhi give the full 32-bit product.
inline __m128i Tone8(__m128i v, __m128i shift, __m128i gain) {
  const __m128i d = _mm_adds_epi16(v, shift);
  const __m128i pl = _mm_mullo_epi16(d, gain), ph = _mm_mulhi_epi16(d, gain);
  const __m128i pivot = _mm_set1_epi32(128);
  const __m128i lo = _mm_add_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(pl, ph), 8), pivot);
  const __m128i hi = _mm_add_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(pl, ph), 8), pivot);
  return _mm_packs_epi32(lo, hi);
}

struct ToneVec {
  bool on;
  __m128i shift, gain;
  explicit ToneVec(const ToneArgs* t)
      : on(t != nullptr),
        shift(_mm_set1_epi16(static_cast<short>(t ? t->shift : 0))),
        gain(_mm_set1_epi16(static_cast<short>(t ? t->gain : 0))) {}
  __m128i operator()(__m128i v) const { return on ? Tone8(v, shift, gain) : v; }
};

}  // namespace

void HorizontalSse2(const uint32_t* src, int32_t sxFirst, int32_t sxLast, int32_t zoom,
                    const uint16_t* weight, uint16_t* out) {
  const __m128i all = _mm_set1_epi16(255), flip = _mm_set1_epi16(static_cast<short>(0x8000));
  __m128i w[8], wc[8];
  const int32_t pairs = zoom / 2;
  for (int32_t p = 0; p < pairs; ++p) {
    const short w0 = static_cast<short>(weight[2 * p]), w1 = static_cast<short>(weight[2 * p + 1]);
    w[p] = _mm_set_epi16(w1, w1, w1, w1, w0, w0, w0, w0);
    wc[p] = _mm_sub_epi16(all, w[p]);
  }
  for (int32_t sx = sxFirst; sx <= sxLast; ++sx) {
    const __m128i a = Widen2(src[sx]), b = Widen2(src[sx + 1]);
    for (int32_t p = 0; p < pairs; ++p, out += 8) {
      // Both products and their sum stay below 2^16, so the low halves are exact.
      const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, wc[p]), _mm_mullo_epi16(b, w[p]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(t, flip));
    }
  }
}

void VerticalSse2(const uint16_t* top, const uint16_t* bottom, uint32_t wy, uint32_t* dst,
                  int32_t n, const ToneArgs* tone) {
  const __m128i pair = Pair(wy), colour = _mm_set1_epi32(0x00FFFFFF);
  const ToneVec toned(tone);
  const auto four = [&](int32_t i) {
    const __m128i* t = reinterpret_cast<const __m128i*>(top + 4 * i);
    const __m128i* b = reinterpret_cast<const __m128i*>(bottom + 4 * i);
    const __m128i p01 = Blend2(_mm_loadu_si128(t), _mm_loadu_si128(b), pair, pair);
    const __m128i p23 = Blend2(_mm_loadu_si128(t + 1), _mm_loadu_si128(b + 1), pair, pair);
    return _mm_and_si128(_mm_packus_epi16(toned(p01), toned(p23)), colour);
  };
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), four(i));
  if (i < n) {
    uint32_t rest[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), four(i));
    std::memcpy(dst + i, rest, static_cast<size_t>(n - i) * 4);
  }
}

void LensBlendSse2(const uint32_t* capture, int32_t cw, const LensEntry* e, uint32_t* dst,
                   int32_t n, const ToneArgs* tone) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  const ToneVec toned(tone);
  // 255 - wx in the low four lanes, wx in the high four.
  const auto weights = [](uint32_t wx) {
    const __m128i v = _mm_shufflelo_epi16(_mm_cvtsi32_si128(static_cast<int>((wx << 16) | (255 - wx))),
                                          0x50);
    return _mm_unpacklo_epi16(v, v);
  };
  // A pixel and its right neighbour, widened: [left | right] channels.
  const auto pairAt = [&](const uint32_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  };
  // Two lens pixels as 16-bit lanes, pixel 0 in the low half.
  const auto two = [&](const LensEntry& e0, const LensEntry& e1) {
    const uint32_t* p0 = capture + (e0.index2 >> 1);
    const uint32_t* p1 = capture + (e1.index2 >> 1);
    const __m128i w0 = weights(e0.wx), w1 = weights(e1.wx);
    const __m128i t0 = _mm_mullo_epi16(pairAt(p0), w0), t1 = _mm_mullo_epi16(pairAt(p1), w1);
    const __m128i b0 = _mm_mullo_epi16(pairAt(p0 + cw), w0), b1 = _mm_mullo_epi16(pairAt(p1 + cw), w1);
    // (255 - wx) * a + wx * b: the two halves of each product added.
    const __m128i t = _mm_add_epi16(_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1));
    const __m128i b = _mm_add_epi16(_mm_unpacklo_epi64(b0, b1), _mm_unpackhi_epi64(b0, b1));
    return Blend2(_mm_xor_si128(t, flip), _mm_xor_si128(b, flip), Pair(e0.wy), Pair(e1.wy));
  };
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i px = _mm_packus_epi16(toned(two(e[i], e[i + 1])), toned(two(e[i + 2], e[i + 3])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_and_si128(px, colour));
  }
  if (i < n) {
    uint32_t rest[4];
    const LensEntry last[4] = {e[i], i + 1 < n ? e[i + 1] : e[i], i + 2 < n ? e[i + 2] : e[i], e[i]};
    const __m128i px = _mm_packus_epi16(toned(two(last[0], last[1])), toned(two(last[2], last[3])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), _mm_and_si128(px, colour));
    std::memcpy(dst + i, rest, static_cast<size_t>(n - i) * 4);
  }
}

void VerticalBlockSse2(const uint16_t* top, const uint16_t* bottom, const uint16_t* wy,
                       int32_t rows, uint32_t* const* dst, int32_t n, const ToneArgs* tone,
                       const ViewArgs* view) {
  for (int32_t r = 0; r < rows; ++r) {
    VerticalSse2(top, bottom, wy[r], dst[r], n, tone);
    if (view) ViewRowSse2(dst[r], n, view);  // while the row is in the first-level cache
  }
}

void ToneRowSse2(const uint32_t* src, uint32_t* dst, int32_t n, const ToneArgs* tone) {
  const ToneVec toned(tone);
  const __m128i zero = _mm_setzero_si128(), colour = _mm_set1_epi32(0x00FFFFFF);
  const auto four = [&](__m128i v) {
    const __m128i lo = toned(_mm_unpacklo_epi8(v, zero)), hi = toned(_mm_unpackhi_epi8(v, zero));
    return _mm_and_si128(_mm_packus_epi16(lo, hi), colour);
  };
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), four(v));
  }
  if (i < n) {
    uint32_t rest[4] = {};
    std::memcpy(rest, src + i, static_cast<size_t>(n - i) * 4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest),
                     four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rest))));
    std::memcpy(dst + i, rest, static_cast<size_t>(n - i) * 4);
  }
}

const RowKernels kSse2 = {
    .kind = Kernel::Sse2,
    .fusedTone = true,
    .horizontal = HorizontalSse2,
    .vertical = VerticalSse2,
    .verticalBlock = VerticalBlockSse2,
    .lensBlend = LensBlendSse2,
    .toneRow = ToneRowSse2,
    .gather = GatherPortable,
    .viewRow = ViewRowSse2,
};

}  // namespace vizo::rows
