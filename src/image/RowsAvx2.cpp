// The row kernels in AVX2. Built with -mavx2 and only reached after the
// processor has reported AVX2, so this file includes nothing that could emit
// a shared inline function: intrinsics and its own static helpers only.
// Same arithmetic as the SSE2 kernels, twice as wide.
#include <immintrin.h>

#include "image/RowKernels.h"

namespace vizo::rows {
namespace {

// How a kernel tones: not at all, in 16-bit products, or in full 32-bit ones.
enum ToneMode { kNoTone, kNarrow, kWide };

// The tone as set up for these kernels. Held by value in each kernel, so that
// the compiler keeps it in registers across the stores.
struct Tone16 {
  bool narrow;
  __m128i scale;
  __m256i shift, gain;
  explicit Tone16(const ToneArgs* t)
      : narrow(t && t->narrow),
        scale(_mm_cvtsi32_si128(narrow ? t->scale : 0)),
        shift(_mm256_set1_epi16(static_cast<short>(!t ? 0 : narrow ? t->scaledShift : t->shift))),
        gain(_mm256_set1_epi16(static_cast<short>(!t ? 0 : narrow ? t->scaledGain : t->gain))) {}
  // Sixteen channels 0..255 in 16-bit lanes, toned but not yet clamped (the
  // final packus does that).
  template <ToneMode M>
  __m256i Apply(__m256i v) const {
    const __m256i pivot16 = _mm256_set1_epi16(128);
    if (M == kNarrow) {
      // (ch + shift) << scale and gain << (8 - scale) both fit int16, so the
      // high half of their product is ((ch + shift) * gain) >> 8 exactly.
      const __m256i d = _mm256_add_epi16(_mm256_sll_epi16(v, scale), shift);
      return _mm256_add_epi16(_mm256_mulhi_epi16(d, gain), pivot16);
    }
    // The full 32-bit product from its halves, as in the SSE2 kernels.
    const __m256i d = _mm256_adds_epi16(v, shift);
    const __m256i pl = _mm256_mullo_epi16(d, gain), ph = _mm256_mulhi_epi16(d, gain);
    const __m256i pivot = _mm256_set1_epi32(128);
    const __m256i lo = _mm256_add_epi32(_mm256_srai_epi32(_mm256_unpacklo_epi16(pl, ph), 8), pivot);
    const __m256i hi = _mm256_add_epi32(_mm256_srai_epi32(_mm256_unpackhi_epi16(pl, ph), 8), pivot);
    return _mm256_packs_epi32(lo, hi);
  }
};

// The two horizontal rows of eight pixels, interleaved for pmaddwd: four
// vectors, each of two pixels' four channels (top, bottom) pairs.
struct Pairs8 {
  __m256i lo[2], hi[2];
};

inline Pairs8 Load8(const uint16_t* top, const uint16_t* bottom) {
  Pairs8 p;
  for (int h = 0; h < 2; ++h) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + 16 * h));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + 16 * h));
    p.lo[h] = _mm256_unpacklo_epi16(t, b);
    p.hi[h] = _mm256_unpackhi_epi16(t, b);
  }
  return p;
}

// Eight pixels of one output row, in order.
template <ToneMode M>
inline __m256i Blend8(const Pairs8& p, __m256i pair, const Tone16& tone) {
  const __m256i bias = _mm256_set1_epi32(255 * 32768);
  __m256i half[2];
  for (int h = 0; h < 2; ++h) {
    // Within each 128-bit lane: pixel 2k from the low halves, 2k + 1 from the high.
    __m256i lo = _mm256_madd_epi16(p.lo[h], pair);
    __m256i hi = _mm256_madd_epi16(p.hi[h], pair);
    lo = _mm256_srli_epi32(_mm256_add_epi32(lo, bias), 16);
    hi = _mm256_srli_epi32(_mm256_add_epi32(hi, bias), 16);
    half[h] = _mm256_packs_epi32(lo, hi);  // pixels 0 1 | 2 3 of this half
    if (M != kNoTone) half[h] = tone.Apply<M>(half[h]);
  }
  // Bytes come out as pixels 0 1 4 5 | 2 3 6 7; the permute restores the order.
  __m256i px = _mm256_permute4x64_epi64(_mm256_packus_epi16(half[0], half[1]), 0xD8);
  // Untoned, the fourth channel blends to 0 by itself; toned, it must be cleared.
  if (M != kNoTone) px = _mm256_and_si256(px, _mm256_set1_epi32(0x00FFFFFF));
  return px;
}

inline __m256i PairOf(uint32_t wy) {
  return _mm256_set1_epi32(static_cast<int>((wy << 16) | (255 - wy)));
}

template <ToneMode M>
void VerticalRows(const uint16_t* top, const uint16_t* bottom, const uint16_t* wy, int32_t rows,
                  uint32_t* const* dst, int32_t n, const Tone16 t) {
  __m256i pair[16];
  for (int32_t r = 0; r < rows; ++r) pair[r] = PairOf(wy[r]);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const Pairs8 p = Load8(top + 4 * i, bottom + 4 * i);
    for (int32_t r = 0; r < rows; ++r) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst[r] + i), Blend8<M>(p, pair[r], t));
    }
  }
  if (i < n) {
    const Pairs8 p = Load8(top + 4 * i, bottom + 4 * i);
    for (int32_t r = 0; r < rows; ++r) {
      alignas(32) uint32_t rest[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(rest), Blend8<M>(p, pair[r], t));
      for (int32_t j = 0; i + j < n; ++j) dst[r][i + j] = rest[j];
    }
  }
}

// Eight lens pixels, in order. The entries' indices address two adjacent
// words in each of two rows; every channel is blended in 32-bit lanes of its
// own, so no lane carries a channel that is thrown away.
template <ToneMode M>
inline __m256i Lens8(const uint32_t* capture, int32_t cw, const LensEntry* e, const Tone16& tone) {
  const __m256i e0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e));
  const __m256i e1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e + 4));
  // Weights of pixels 0 1 4 5 | 2 3 6 7, put back in order.
  const __m256i packed = _mm256_permute4x64_epi64(
      _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(e0), _mm256_castsi256_ps(e1),
                                            _MM_SHUFFLE(3, 1, 3, 1))),
      0xD8);
  // (255 - wx) | wx << 16 and (255 - wy) | wy << 16, the pmaddwd pairs.
  const __m256i wx = _mm256_shuffle_epi8(
      packed, _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 0, -1, 1,
                               -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1));
  const __m256i wy = _mm256_shuffle_epi8(
      packed, _mm256_setr_epi8(2, -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1, 2, -1, 3,
                               -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1));
  const long long* rows[2] = {reinterpret_cast<const long long*>(capture),
                              reinterpret_cast<const long long*>(capture + cw)};
  const __m256i low8 = _mm256_set1_epi32(0x00FF00FF);
  __m256i sum[2][3];  // per row: the blue, green and red horizontal sums
  for (int r = 0; r < 2; ++r) {
    // Words (left, right) of pixels 0 1 4 5 and 2 3 6 7; plain loads beat
    // the gather instructions on the processors measured ...
    const auto at = [&](int j) {
      long long v;
      __builtin_memcpy(&v, reinterpret_cast<const uint32_t*>(rows[r]) + e[j].index, 8);
      return v;
    };
    const __m256i q0 = _mm256_set_epi64x(at(5), at(4), at(1), at(0));
    const __m256i q1 = _mm256_set_epi64x(at(7), at(6), at(3), at(2));
    // ... split into the left and the right words of pixels 0..7, in order.
    const __m256i a = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(q0), _mm256_castsi256_ps(q1), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i b = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(q0), _mm256_castsi256_ps(q1), _MM_SHUFFLE(3, 1, 3, 1)));
    // Per pixel, the pair (left, right) of one channel as two 16-bit lanes.
    const __m256i bg = _mm256_blend_epi16(a, _mm256_slli_epi32(b, 16), 0xAA);
    const __m256i ra = _mm256_blend_epi16(_mm256_srli_epi32(a, 16), b, 0xAA);
    sum[r][0] = _mm256_madd_epi16(_mm256_and_si256(bg, low8), wx);
    sum[r][1] = _mm256_madd_epi16(_mm256_srli_epi16(bg, 8), wx);
    sum[r][2] = _mm256_madd_epi16(_mm256_and_si256(ra, low8), wx);
  }
  const __m256i flip = _mm256_set1_epi32(static_cast<int>(0x80008000u));
  const __m256i bias = _mm256_set1_epi32(255 * 32768);
  __m256i ch[3];
  for (int c = 0; c < 3; ++c) {
    // (top - 32768, bottom - 32768) as signed pairs; see the SSE2 kernels.
    const __m256i tb = _mm256_xor_si256(_mm256_or_si256(sum[0][c], _mm256_slli_epi32(sum[1][c], 16)), flip);
    ch[c] = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(tb, wy), bias), 16);
  }
  if (M == kNoTone) {
    return _mm256_or_si256(_mm256_or_si256(ch[0], _mm256_slli_epi32(ch[1], 8)),
                           _mm256_slli_epi32(ch[2], 16));
  }
  // Blue and green of pixels 0..3 | 4..7, and red twice, toned in 16-bit lanes.
  const __m256i bgw = tone.Apply<M>(_mm256_packs_epi32(ch[0], ch[1]));
  const __m256i rw = tone.Apply<M>(_mm256_packs_epi32(ch[2], ch[2]));
  const __m256i bytes = _mm256_packus_epi16(bgw, rw);  // B0-3 G0-3 R0-3 R0-3 per lane
  return _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(0, 4, 8, -1, 1, 5, 9, -1, 2, 6, 10, -1, 3, 7,
                                                     11, -1, 0, 4, 8, -1, 1, 5, 9, -1, 2, 6, 10, -1,
                                                     3, 7, 11, -1));
}

template <ToneMode M>
void LensRow(const uint32_t* capture, int32_t cw, const LensEntry* e, uint32_t* dst, int32_t n,
             const Tone16 t) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), Lens8<M>(capture, cw, e + i, t));
  }
  if (i < n) {
    LensEntry last[8];
    for (int32_t j = 0; j < 8; ++j) last[j] = e[i + j < n ? i + j : i];
    alignas(32) uint32_t rest[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(rest), Lens8<M>(capture, cw, last, t));
    for (int32_t j = 0; i + j < n; ++j) dst[i + j] = rest[j];
  }
}

}  // namespace

void HorizontalAvx2(const uint32_t* src, int32_t sxFirst, int32_t sxLast, int32_t zoom,
                    const uint16_t* weight, uint16_t* out) {
  const __m256i all = _mm256_set1_epi16(255);
  const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000));
  __m256i w[4], wc[4];
  const int32_t quads = zoom / 4;
  for (int32_t q = 0; q < quads; ++q) {
    const short* p = reinterpret_cast<const short*>(weight + 4 * q);
    w[q] = _mm256_set_epi16(p[3], p[3], p[3], p[3], p[2], p[2], p[2], p[2], p[1], p[1], p[1], p[1],
                            p[0], p[0], p[0], p[0]);
    wc[q] = _mm256_sub_epi16(all, w[q]);
  }
  const __m128i zero = _mm_setzero_si128();
  for (int32_t sx = sxFirst; sx <= sxLast; ++sx) {
    // Fourth byte cleared, so the fourth channel blends to 0.
    const __m256i a = _mm256_broadcastq_epi64(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(src[sx] & 0x00FFFFFFu)), zero));
    const __m256i b = _mm256_broadcastq_epi64(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(src[sx + 1] & 0x00FFFFFFu)), zero));
    for (int32_t q = 0; q < quads; ++q, out += 16) {
      const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, wc[q]), _mm256_mullo_epi16(b, w[q]));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_xor_si256(t, flip));
    }
  }
}

void VerticalBlockAvx2(const uint16_t* top, const uint16_t* bottom, const uint16_t* wy,
                       int32_t rows, uint32_t* const* dst, int32_t n, const ToneArgs* tone) {
  for (int32_t r0 = 0; r0 < rows; r0 += 16) {
    const int32_t m = rows - r0 < 16 ? rows - r0 : 16;
    const Tone16 t(tone);
    if (!tone) {
      VerticalRows<kNoTone>(top, bottom, wy + r0, m, dst + r0, n, t);
    } else if (t.narrow) {
      VerticalRows<kNarrow>(top, bottom, wy + r0, m, dst + r0, n, t);
    } else {
      VerticalRows<kWide>(top, bottom, wy + r0, m, dst + r0, n, t);
    }
  }
}

void VerticalAvx2(const uint16_t* top, const uint16_t* bottom, uint32_t wy, uint32_t* dst,
                  int32_t n, const ToneArgs* tone) {
  const uint16_t w = static_cast<uint16_t>(wy);
  VerticalBlockAvx2(top, bottom, &w, 1, &dst, n, tone);
}

void LensBlendAvx2(const uint32_t* capture, int32_t cw, const LensEntry* e, uint32_t* dst,
                   int32_t n, const ToneArgs* tone) {
  const Tone16 t(tone);
  if (!tone) {
    LensRow<kNoTone>(capture, cw, e, dst, n, t);
  } else if (t.narrow) {
    LensRow<kNarrow>(capture, cw, e, dst, n, t);
  } else {
    LensRow<kWide>(capture, cw, e, dst, n, t);
  }
}

template <ToneMode M>
void ToneRowWith(const uint32_t* src, uint32_t* dst, int32_t n, const Tone16 t) {
  const __m256i zero = _mm256_setzero_si256(), colour = _mm256_set1_epi32(0x00FFFFFF);
  const auto eight = [&](__m256i v) {
    // Unpacking and packing within lanes keeps the pixels in order.
    const __m256i lo = t.Apply<M>(_mm256_unpacklo_epi8(v, zero));
    const __m256i hi = t.Apply<M>(_mm256_unpackhi_epi8(v, zero));
    return _mm256_and_si256(_mm256_packus_epi16(lo, hi), colour);
  };
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), eight(v));
  }
  if (i < n) {
    alignas(32) uint32_t rest[8] = {};
    for (int32_t j = 0; i + j < n; ++j) rest[j] = src[i + j];
    _mm256_store_si256(reinterpret_cast<__m256i*>(rest),
                       eight(_mm256_load_si256(reinterpret_cast<const __m256i*>(rest))));
    for (int32_t j = 0; i + j < n; ++j) dst[i + j] = rest[j];
  }
}

void ToneRowAvx2(const uint32_t* src, uint32_t* dst, int32_t n, const ToneArgs* tone) {
  const Tone16 t(tone);
  if (t.narrow) {
    ToneRowWith<kNarrow>(src, dst, n, t);
  } else {
    ToneRowWith<kWide>(src, dst, n, t);
  }
}

void GatherAvx2(const uint32_t* words, const uint32_t* index, uint32_t* dst, int32_t n) {
  const int* base = reinterpret_cast<const int*>(words);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_i32gather_epi32(base, idx, 4));
  }
  for (; i < n; ++i) dst[i] = words[index[i]];
}

const RowKernels kAvx2 = {Kernel::Avx2,  true,          HorizontalAvx2, VerticalAvx2,
                          VerticalBlockAvx2, LensBlendAvx2, ToneRowAvx2,    GatherAvx2};

}  // namespace vizo::rows
