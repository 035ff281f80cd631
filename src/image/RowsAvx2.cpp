// The row kernels in AVX2 (the bilinear zoom's two steps are in
// RowsBilinearAvx2.cpp). Built with -mavx2 and only reached after the
// processor has reported AVX2, so this file includes nothing that could emit
// a shared inline function: intrinsics, Avx2Tone.h and its own static helpers only.
#include <immintrin.h>

#include "image/Avx2Tone.h"
#include "image/RowKernels.h"

namespace vizo::rows {
namespace {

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

}  // namespace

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

constexpr RowKernels kAvx2 = {
    .kind = Kernel::Avx2,
    .fusedTone = true,
    .horizontal = HorizontalAvx2,
    .vertical = VerticalAvx2,
    .verticalBlock = VerticalBlockAvx2,
    .lensBlend = LensBlendSse2,
    .toneRow = ToneRowAvx2,
    .gather = GatherAvx2,
    .lensPlanes = LensPlanesAvx2,
    .lensBlendGroups = LensBlendGroupsAvx2,
    .gatherGroups = GatherGroupsAvx2,
    .viewRow = ViewRowAvx2,
    .lensRow = LensRowAvx2,
    .lensPack = LensPackAvx2,
};

#if defined(VIZO_HAVE_AVX512)
// AVX2 everywhere but the bilinear lens groups, which go twice as wide.
constexpr RowKernels kAvx512 = [] {
  RowKernels k = kAvx2;
  k.kind = Kernel::Avx512;
  k.lensBlendGroups = LensBlendGroupsAvx512;
  return k;
}();
#endif

}  // namespace vizo::rows
