// The colour views in AVX2. Built with -mavx2 and only reached after the
// processor has reported AVX2, so this file includes intrinsics and plain
// declarations only. A simulation gathers from the linear table (16-bit
// entries read as 32-bit words, the table padded) and from the encoding table
// (bytes read likewise), and forms each distinct row of its matrix with two
// pmaddwd: (Lb, Lg) by the row's first two coefficients, (Lr, 1) by its third
// and the rounding 2048.
#include <immintrin.h>

#include "image/RowKernels.h"

namespace vizo::rows {
namespace {

inline __m256i Grey8(__m256i v) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i weights = _mm256_setr_epi16(19, 183, 54, 0, 19, 183, 54, 0, 19, 183, 54, 0, 19, 183, 54, 0);
  __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi8(v, zero), weights);
  __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi8(v, zero), weights);
  lo = _mm256_add_epi32(lo, _mm256_srli_epi64(lo, 32));
  hi = _mm256_add_epi32(hi, _mm256_srli_epi64(hi, 32));
  // Within each lane: pixels 0 1 from lo and 2 3 from hi, in order.
  const __m256i sums = _mm256_unpacklo_epi64(_mm256_shuffle_epi32(lo, 0x08), _mm256_shuffle_epi32(hi, 0x08));
  const __m256i y = _mm256_srli_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(128)), 8);
  return _mm256_or_si256(_mm256_or_si256(y, _mm256_slli_epi32(y, 8)), _mm256_slli_epi32(y, 16));
}

struct Simulation {
  const int* linear;
  const int* encode;
  int32_t rows;
  uint8_t rowOf[3];
  __m256i bg[3], r1[3];
  explicit Simulation(const ViewArgs& v)
      : linear(reinterpret_cast<const int*>(v.linear)),
        encode(reinterpret_cast<const int*>(v.encode)),
        rows(v.rows),
        rowOf{v.rowOf[0], v.rowOf[1], v.rowOf[2]} {
    for (int32_t r = 0; r < 3; ++r) {
      const auto pair = [](int16_t low, int16_t high) {
        return _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16) |
                                                  static_cast<uint16_t>(low)));
      };
      bg[r] = pair(v.row[r][0], v.row[r][1]);
      r1[r] = pair(v.row[r][2], 2048);
    }
  }

  __m256i operator()(__m256i v) const {
    const __m256i byte = _mm256_set1_epi32(0xFF), word = _mm256_set1_epi32(0xFFFF);
    const __m256i lb = _mm256_and_si256(_mm256_i32gather_epi32(linear, _mm256_and_si256(v, byte), 2), word);
    const __m256i lg = _mm256_i32gather_epi32(linear, _mm256_and_si256(_mm256_srli_epi32(v, 8), byte), 2);
    const __m256i lr = _mm256_and_si256(
        _mm256_i32gather_epi32(linear, _mm256_and_si256(_mm256_srli_epi32(v, 16), byte), 2), word);
    const __m256i pairBg = _mm256_or_si256(lb, _mm256_slli_epi32(lg, 16));
    const __m256i pairR1 = _mm256_or_si256(lr, _mm256_set1_epi32(1 << 16));
    __m256i o[3];
    for (int32_t r = 0; r < rows; ++r) {
      __m256i s = _mm256_add_epi32(_mm256_madd_epi16(pairBg, bg[r]), _mm256_madd_epi16(pairR1, r1[r]));
      s = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(s, 12), _mm256_setzero_si256()),
                           _mm256_set1_epi32(4095));
      o[r] = _mm256_and_si256(_mm256_i32gather_epi32(encode, s, 1), byte);
    }
    return _mm256_or_si256(_mm256_or_si256(o[rowOf[0]], _mm256_slli_epi32(o[rowOf[1]], 8)),
                           _mm256_slli_epi32(o[rowOf[2]], 16));
  }
};

template <typename F>
inline void EachEight(uint32_t* words, int32_t n, const F& f) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* p = reinterpret_cast<__m256i*>(words + i);
    _mm256_storeu_si256(p, f(_mm256_loadu_si256(p)));
  }
  if (i < n) {
    alignas(32) uint32_t rest[8] = {};
    for (int32_t j = 0; i + j < n; ++j) rest[j] = words[i + j];
    __m256i* p = reinterpret_cast<__m256i*>(rest);
    _mm256_store_si256(p, f(_mm256_load_si256(p)));
    for (int32_t j = 0; i + j < n; ++j) words[i + j] = rest[j];
  }
}

}  // namespace

void ViewRowAvx2(uint32_t* words, int32_t n, const ViewArgs* view) {
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  switch (view->kind) {
    case ViewArgs::kNone:
      return;
    case ViewArgs::kInvert:
      EachEight(words, n, [&](__m256i v) { return _mm256_andnot_si256(v, colour); });
      return;
    case ViewArgs::kGrey:
      EachEight(words, n, Grey8);
      return;
    case ViewArgs::kSimulate:
      EachEight(words, n, Simulation(*view));
      return;
  }
}

}  // namespace vizo::rows
