// The tone as the AVX2 kernels set it up and apply it. Included only by files
// built with -mavx2; everything here has internal linkage, so no copy of it
// can be chosen by the linker for code that runs without AVX2.
#pragma once

#if !defined(__AVX2__)
#error "Avx2Tone.h is only for files built with -mavx2"
#endif

#include <immintrin.h>

#include "image/RowKernels.h"

namespace vizo::rows {
namespace {

// How a kernel tones: not at all, in 16-bit products, or in full 32-bit ones.
enum ToneMode { kNoTone, kNarrow, kWide };

// Held by value in each kernel, so that the compiler keeps it in registers
// across the stores.
struct Tone16 {
  bool narrow;
  __m128i scale;
  __m256i shift, gain;
  explicit Tone16(const ToneArgs* t)
      : narrow(t && t->narrow),
        scale(_mm_cvtsi32_si128(narrow ? t->scale : 0)),
        shift(_mm256_set1_epi16(static_cast<short>(!t ? 0 : narrow ? t->scaledShift : t->shift))),
        gain(_mm256_set1_epi16(static_cast<short>(!t ? 0 : narrow ? t->scaledGain : t->gain))) {}

  // Sixteen channels 0..255 in 16-bit lanes, toned with the full 32-bit
  // product from its halves (the settings beyond the 16-bit form, as in the
  // SSE2 kernels), not yet clamped to 0..255 (the caller's packus does that).
  __m256i Wide(__m256i v) const {
    const __m256i d = _mm256_adds_epi16(v, shift);
    const __m256i pl = _mm256_mullo_epi16(d, gain), ph = _mm256_mulhi_epi16(d, gain);
    const __m256i pivot = _mm256_set1_epi32(128);
    const __m256i lo = _mm256_add_epi32(_mm256_srai_epi32(_mm256_unpacklo_epi16(pl, ph), 8), pivot);
    const __m256i hi = _mm256_add_epi32(_mm256_srai_epi32(_mm256_unpackhi_epi16(pl, ph), 8), pivot);
    return _mm256_packs_epi32(lo, hi);
  }

  // The same in whichever form the settings allow.
  template <ToneMode M>
  __m256i Apply(__m256i v) const {
    if (M == kNarrow) {
      // (ch + shift) << scale and gain << (8 - scale) both fit int16, so the
      // high half of their product is ((ch + shift) * gain) >> 8 exactly.
      const __m256i d = _mm256_add_epi16(_mm256_sll_epi16(v, scale), shift);
      return _mm256_add_epi16(_mm256_mulhi_epi16(d, gain), _mm256_set1_epi16(128));
    }
    return Wide(v);
  }
};

}  // namespace
}  // namespace vizo::rows
