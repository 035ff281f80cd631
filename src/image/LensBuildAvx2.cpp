// The lens map's build in AVX2: the samples of SampleLensAt four at a time,
// and the packing of the common groups. Built with -mavx2 and only reached
// after the processor has reported AVX2, so this file includes nothing that
// could emit a shared inline function: intrinsics and its own static helpers.
//
// The samples are the reference's to the bit: each intrinsic is one IEEE 754
// operation of SampleLensAt in the same order and precision (-mavx2 brings no
// FMA, and the build contracts nothing), square root and the conversions
// between float and double are correctly rounded, and the rounding to
// integers is RoundHalfEven's addition and subtraction of 1.5 * 2^52 followed
// by the same truncating conversion.
#include <immintrin.h>

#include "image/RowKernels.h"

namespace vizo::rows {
namespace {

// RoundHalfEven's sum: for |v| < 2^31 it has no fraction bits.
inline __m256d Rounded(__m256d v) {
  const __m256d shift = _mm256_set1_pd(6755399441055744.0);  // 1.5 * 2^52
  return _mm256_sub_pd(_mm256_add_pd(v, shift), shift);
}

// An integral double below 2^31 converts exactly.
inline __m128i Int(__m256d integral) { return _mm256_cvttpd_epi32(integral); }

// 255 * (float(p) - rounded + 0.5), rounded: the weight toward the next
// pixel. rounded is the integer the reference subtracts, as a double.
inline __m128i Weight(__m256d p, __m256d rounded) {
  const __m256d narrowed = _mm256_cvtps_pd(_mm256_cvtpd_ps(p));
  const __m256d frac = _mm256_add_pd(_mm256_sub_pd(narrowed, rounded), _mm256_set1_pd(0.5));
  return Int(Rounded(_mm256_mul_pd(_mm256_set1_pd(255.0), frac)));
}

inline __m256i MinAcross(__m256i v) {
  v = _mm256_min_epu32(v, _mm256_permute2x128_si256(v, v, 1));
  v = _mm256_min_epu32(v, _mm256_shuffle_epi32(v, 0x4E));
  return _mm256_min_epu32(v, _mm256_shuffle_epi32(v, 0xB1));
}

inline __m256i MaxAcross(__m256i v) {
  v = _mm256_max_epu32(v, _mm256_permute2x128_si256(v, v, 1));
  v = _mm256_max_epu32(v, _mm256_shuffle_epi32(v, 0x4E));
  return _mm256_max_epu32(v, _mm256_shuffle_epi32(v, 0xB1));
}

// All eight lanes of v at most limit, as unsigned values.
inline __m256i AtMost(__m256i v, __m256i limit) { return _mm256_cmpeq_epi32(_mm256_min_epu32(v, limit), v); }

// Eight values below 2^16 as eight 16-bit words, in order.
inline __m128i Words(__m256i v) {
  const __m256i packed = _mm256_packus_epi32(v, v);  // 0..3 0..3 | 4..7 4..7
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
}

}  // namespace

void LensRowAvx2(const LensRowArgs* row, int32_t n, const LensPoints* out) {
  const __m256d k = _mm256_set1_pd(static_cast<double>(row->k));
  const __m256d cx = _mm256_set1_pd(static_cast<double>(row->cx));
  const __m256d cy = _mm256_set1_pd(static_cast<double>(row->cy));
  const __m256d dy = _mm256_set1_pd(static_cast<double>(row->dy));
  const __m256d dy2 = _mm256_set1_pd(row->dy2);
  const __m256d quarter = _mm256_set1_pd(0.25);
  const __m256d kk = _mm256_mul_pd(k, k);  // exact: k has 24 significant bits
  // The 29 significand bits of a double that float drops, and the band
  // around their rounding midpoint (2^28) within which a neighbouring double
  // could round to another float: 64 units of the last place either side.
  const __m256i dropped = _mm256_set1_epi64x((int64_t{1} << 29) - 1);
  const __m256i bandLow = _mm256_set1_epi64x((int64_t{1} << 28) - 65);
  const __m256i bandHigh = _mm256_set1_epi64x((int64_t{1} << 28) + 65);
  int32_t* const sxOut = out->sx;
  int32_t* const syOut = out->sy;
  int32_t* const wxOut = out->wx;
  int32_t* const wyOut = out->wy;
  for (int32_t x = 0; x < n; x += 4) {
    const __m256d dx = _mm256_cvtps_pd(_mm_loadu_ps(row->dx + x));
    const __m256d q = _mm256_add_pd(_mm256_loadu_pd(row->dx2 + x), dy2);
    // The reference's (k * sqrt(q))^2 lies within 2^-50 (relative), under 8
    // units of the last place, of k^2 * q, and is then rounded to float.
    // Where the bits float drops from k^2 * q are more than 64 units from
    // their midpoint, both round to the same float (all values here are
    // normal floats below 1, or 0); only the rest, about one sample in
    // four million, takes the square root.
    const __m256d t = _mm256_mul_pd(kk, q);
    __m128 narrow = _mm256_cvtpd_ps(t);
    const __m256i low = _mm256_and_si256(_mm256_castpd_si256(t), dropped);
    const __m256i near = _mm256_and_si256(_mm256_cmpgt_epi64(low, bandLow), _mm256_cmpgt_epi64(bandHigh, low));
    if (!_mm256_testz_si256(near, near)) {
      const __m256d kr = _mm256_mul_pd(k, _mm256_sqrt_pd(q));
      narrow = _mm256_cvtpd_ps(_mm256_mul_pd(kr, kr));
    }
    const __m256d s = _mm256_cvtps_pd(narrow);
    const __m256d u = _mm256_mul_pd(_mm256_add_pd(cx, _mm256_mul_pd(s, dx)), quarter);
    const __m256d v = _mm256_mul_pd(_mm256_add_pd(cy, _mm256_mul_pd(s, dy)), quarter);
    // |u| and |v| stay below 2^30 (s < 1), so the rounded values convert exactly.
    const __m256d su = Rounded(u), sv = Rounded(v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sxOut + x), Int(su));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(syOut + x), Int(sv));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(wxOut + x), Weight(u, su));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(wyOut + x), Weight(v, sv));
  }
}

int64_t LensPackAvx2(const LensPoints* from, int64_t groups, int32_t cw, int32_t ch, LensGroup* out) {
  const __m256i lastColumn = _mm256_set1_epi32(cw - 2), lastRow = _mm256_set1_epi32(ch - 2);
  const __m256i width = _mm256_set1_epi32(cw), weightMax = _mm256_set1_epi32(255);
  const auto load = [](const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
  for (int64_t g = 0; g < groups; ++g) {
    const int64_t i = 8 * g;
    const __m256i sx = load(from->sx + i), sy = load(from->sy + i);
    const __m256i wx = load(from->wx + i), wy = load(from->wy + i);
    const __m256i inside = _mm256_and_si256(_mm256_and_si256(AtMost(sx, lastColumn), AtMost(sy, lastRow)),
                                            _mm256_and_si256(AtMost(wx, weightMax), AtMost(wy, weightMax)));
    if (_mm256_movemask_epi8(inside) != -1) return g;
    // Below 2^31: the map refuses captures of 2^31 words or more.
    const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(sy, width), sx);
    const __m256i base = MinAcross(index);
    const uint32_t low = static_cast<uint32_t>(_mm256_cvtsi256_si32(base));
    const uint32_t high = static_cast<uint32_t>(_mm256_cvtsi256_si32(MaxAcross(index)));
    if (high - low > 32767) return g;
    out[g].base2 = 2 * low;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[g].off2),
                     Words(_mm256_slli_epi32(_mm256_sub_epi32(index, base), 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[g].w), Words(_mm256_or_si256(wx, _mm256_slli_epi32(wy, 8))));
  }
  return groups;
}

}  // namespace vizo::rows
