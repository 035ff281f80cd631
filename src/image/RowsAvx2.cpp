// The row kernels in AVX2. Built with -mavx2 and only reached after the
// processor has reported AVX2, so this file includes nothing that could emit
// a shared inline function: intrinsics and its own static helpers only.
// Same arithmetic as the SSE2 kernels, twice as wide.
#include <immintrin.h>

#include "image/RowKernels.h"

namespace vizo::rows {
namespace {

// Eight pixels from two horizontal rows, in order, toned when tone is set.
inline __m256i Vertical8(const uint16_t* top, const uint16_t* bottom, __m256i pair, bool toned,
                         __m256i shift, __m256i gain) {
  const __m256i bias = _mm256_set1_epi32(255 * 32768), pivot = _mm256_set1_epi32(128);
  __m256i half[2];
  for (int h = 0; h < 2; ++h) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + 16 * h));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + 16 * h));
    // Within each 128-bit lane: pixel 2k from the low halves, 2k + 1 from the high.
    __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(t, b), pair);
    __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(t, b), pair);
    lo = _mm256_srli_epi32(_mm256_add_epi32(lo, bias), 16);
    hi = _mm256_srli_epi32(_mm256_add_epi32(hi, bias), 16);
    if (toned) {
      // The tone exactly as written, in 32 bits: |d| * gain stays below 2^31.
      lo = _mm256_add_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(_mm256_add_epi32(lo, shift), gain), 8), pivot);
      hi = _mm256_add_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(_mm256_add_epi32(hi, shift), gain), 8), pivot);
    }
    half[h] = _mm256_packs_epi32(lo, hi);  // pixels 0 1 | 2 3 of this half
  }
  // Bytes come out as pixels 0 1 4 5 | 2 3 6 7; the permute restores the order.
  const __m256i px = _mm256_packus_epi16(half[0], half[1]);
  return _mm256_and_si256(_mm256_permute4x64_epi64(px, 0xD8), _mm256_set1_epi32(0x00FFFFFF));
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

void VerticalAvx2(const uint16_t* top, const uint16_t* bottom, uint32_t wy, uint32_t* dst,
                  int32_t n, const ToneArgs* tone) {
  const __m256i pair = _mm256_set1_epi32(static_cast<int>((wy << 16) | (255 - wy)));
  const bool toned = tone != nullptr;
  const __m256i shift = _mm256_set1_epi32(toned ? tone->shift : 0);
  const __m256i gain = _mm256_set1_epi32(toned ? tone->gain : 0);
  int32_t i = 0;
  if (toned) {
    for (; i + 8 <= n; i += 8) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                          Vertical8(top + 4 * i, bottom + 4 * i, pair, true, shift, gain));
    }
  } else {
    for (; i + 8 <= n; i += 8) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                          Vertical8(top + 4 * i, bottom + 4 * i, pair, false, shift, gain));
    }
  }
  if (i < n) {
    alignas(32) uint32_t rest[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(rest),
                       Vertical8(top + 4 * i, bottom + 4 * i, pair, toned, shift, gain));
    for (int32_t j = 0; i + j < n; ++j) dst[i + j] = rest[j];
  }
}

const RowKernels kAvx2 = {Kernel::Avx2, true, HorizontalAvx2, VerticalAvx2, LensBlendSse2};

}  // namespace vizo::rows
