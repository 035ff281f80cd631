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

// All eight lanes of v at most limit, as unsigned values.
inline __m256i AtMost(__m256i v, __m256i limit) { return _mm256_cmpeq_epi32(_mm256_min_epu32(v, limit), v); }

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
  const __m256i weightMax = _mm256_set1_epi32(255), two = _mm256_set1_epi32(2);
  const __m256i even = _mm256_set1_epi32(~1), rowStep = _mm256_set1_epi32(3 * cw);
  // Lane 0's kOwn, in the dword that holds its `at`.
  const __m256i own = _mm256_setr_epi32(0, 0, 0, static_cast<int>(LensGroup::kOwn), 0, 0, 0, 0);
  // Byte 0 of each place into bytes 0..3 of its lane.
  const __m256i placeBytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                              0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  // The places of both lanes, then lane 0's and lane 1's `at`.
  const __m256i tail = _mm256_setr_epi32(0, 4, 3, 7, 0, 0, 0, 0);
  const auto load = [](const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
  // The smallest of each lane, in all of its dwords.
  const auto laneMin = [](__m256i v) {
    v = _mm256_min_epu32(v, _mm256_shuffle_epi32(v, 0x4E));
    return _mm256_min_epu32(v, _mm256_shuffle_epi32(v, 0xB1));
  };
  for (int64_t g = 0; g < groups; ++g) {
    const int64_t i = 8 * g;
    const __m256i sx = load(from->sx + i), sy = load(from->sy + i);
    const __m256i wx = load(from->wx + i), wy = load(from->wy + i);
    const __m256i inside = _mm256_and_si256(_mm256_and_si256(AtMost(sx, lastColumn), AtMost(sy, lastRow)),
                                            _mm256_and_si256(AtMost(wx, weightMax), AtMost(wy, weightMax)));
    if (_mm256_movemask_epi8(inside) != -1) return g;
    // The window's first column and (even) row: all eight pixels' where they
    // fit one window, else each lane's own.
    __m256i column = laneMin(sx), row = laneMin(sy);
    const __m256i allColumn = _mm256_min_epu32(column, _mm256_permute2x128_si256(column, column, 1));
    const __m256i allRow = _mm256_and_si256(_mm256_min_epu32(row, _mm256_permute2x128_si256(row, row, 1)), even);
    __m256i flag = _mm256_setzero_si256();
    if (_mm256_movemask_epi8(_mm256_and_si256(AtMost(_mm256_sub_epi32(sx, allColumn), two),
                                              AtMost(_mm256_sub_epi32(sy, allRow), two))) == -1) {
      column = allColumn;
      row = allRow;
    } else {
      row = _mm256_and_si256(row, even);
      flag = own;
    }
    const __m256i c = _mm256_sub_epi32(sx, column), r = _mm256_sub_epi32(sy, row);
    if (_mm256_movemask_epi8(_mm256_and_si256(AtMost(c, two), AtMost(r, two))) != -1) return g;
    const __m256i place = _mm256_add_epi32(_mm256_slli_epi32(c, 2), r);
    // Below 2^31: the map refuses larger planes.
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(row, 1), rowStep), column);
    // Per lane: the words (255 - wx) | wx << 8 of its four pixels, then
    // those of wy; then all eight places and the two windows.
    const __m256i xw = _mm256_or_si256(_mm256_sub_epi32(weightMax, wx), _mm256_slli_epi32(wx, 8));
    const __m256i yw = _mm256_or_si256(_mm256_sub_epi32(weightMax, wy), _mm256_slli_epi32(wy, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[g].w), _mm256_packus_epi32(xw, yw));
    const __m256i ends = _mm256_blend_epi32(_mm256_shuffle_epi8(place, placeBytes), _mm256_or_si256(at, flag), 0x88);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[g].place),
                     _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(ends, tail)));
  }
  return groups;
}

}  // namespace vizo::rows
