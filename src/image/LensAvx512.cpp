// The bilinear lens of the compact map (LensGroup over the capture laid out
// as windows) in 512-bit vectors, two groups at a time: lanes 0 and 1 of each
// vector hold the first group's two lanes of four pixels, lanes 2 and 3 the
// second's. The products, sums and tones are those of the AVX2 kernel in
// LensAvx2.cpp (ROUNDING.md), lane by lane; the rarer tones are left to it.
// Built with -mavx512f -mavx512bw and only reached after the processor has
// reported both, so this file includes nothing that could emit a shared
// inline function: intrinsics and its own static helpers only.
#include <immintrin.h>

#include "image/RowKernels.h"

namespace vizo::rows {
namespace {

enum ToneMode { kNoTone, kOffset, kHigh };

// As LensAvx2.cpp: with a gain of 256, the saturating byte step up or down.
int32_t OffsetStep(const ToneArgs* t, bool up) {
  const int32_t k = t ? t->shift + 128 : 0;
  const int32_t toward = up ? k : -k;
  return toward <= 0 ? 0 : toward >= 255 ? 255 : toward;
}

struct Tone {
  __m512i up, down;     // kOffset's steps
  __m512i gain8, drop;  // kHigh's words gain * 256 and drop
  explicit Tone(const ToneArgs* t)
      : up(_mm512_set1_epi32(OffsetStep(t, true) * 0x010101)),
        down(_mm512_set1_epi32(OffsetStep(t, false) * 0x010101)),
        gain8(_mm512_set1_epi16(static_cast<short>(static_cast<uint16_t>(t && t->high ? t->gain << 8 : 0)))),
        drop(_mm512_set1_epi16(static_cast<short>(t ? t->drop : 0))) {}
};

inline __m256i Window(const uint32_t* plane, uint32_t a) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + a)));
}

// One channel's windows of a group's two lanes; broadcast loads and a dword
// blend leave the shuffle units to the rest.
inline __m256i Windows(const uint32_t* plane, uint32_t a0, uint32_t a1) {
  return _mm256_blend_epi32(Window(plane, a0), Window(plane, a1), 0xF0);
}

// The upper half of a cast is undefined until the insert writes it; gcc 12
// reports the cast as an uninitialised use once inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
inline __m512i Join(__m256i first, __m256i second) {
  return _mm512_inserti64x4(_mm512_castsi256_si512(first), second, 1);
}
#pragma GCC diagnostic pop

// Each dword shifted down by 16; the zero-masking form keeping every dword,
// as gcc's unmasked one passes an undefined vector through and warns of it.
inline __m512i High16(__m512i x) { return _mm512_maskz_srli_epi32(0xFFFF, x, 16); }

struct Planes {
  const uint32_t* c0;
  const uint32_t* c1;
  const uint32_t* c2;
};

// As GroupArgs in LensAvx2.cpp, for both groups.
struct PairArgs {
  __m512i wx, wy, place;
};

inline PairArgs ArgsOf(const LensGroup& a, const LensGroup& b) {
  const auto weights = [](const LensGroup& g) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.w));
  };
  const auto places = [](const LensGroup& g) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g.place)));
  };
  const __m512i w = Join(weights(a), weights(b));
  PairArgs r;
  r.wx = _mm512_unpacklo_epi16(w, w);
  r.wy = _mm512_unpackhi_epi8(w, _mm512_setzero_si512());
  // Places 0..3 of a group spread over its first lane, 4..7 over its second.
  const __m512i spread = _mm512_setr_epi32(0x00000000, 0x01010101, 0x02020202, 0x03030303, 0x04040404, 0x05050505,
                                           0x06060606, 0x07070707, 0x00000000, 0x01010101, 0x02020202, 0x03030303,
                                           0x04040404, 0x05050505, 0x06060606, 0x07070707);
  r.place = _mm512_add_epi8(_mm512_shuffle_epi8(Join(places(a), places(b)), spread), _mm512_set1_epi32(0x05010400));
  return r;
}

template <ToneMode M>
inline __m512i Blend16(const PairArgs& a, __m512i c0, __m512i c1, __m512i c2, __m512i bias, const Tone& tone) {
  const __m512i x0 = _mm512_add_epi32(_mm512_madd_epi16(_mm512_maddubs_epi16(a.wx, c0), a.wy), bias);
  const __m512i x1 = _mm512_add_epi32(_mm512_madd_epi16(_mm512_maddubs_epi16(a.wx, c1), a.wy), bias);
  const __m512i x2 = _mm512_add_epi32(_mm512_madd_epi16(_mm512_maddubs_epi16(a.wx, c2), a.wy), bias);
  constexpr __mmask32 kOddWords = 0xAAAAAAAAu;
  if (M == kHigh) {
    const __m512i bg = _mm512_mask_blend_epi16(kOddWords, High16(x0), x1);
    const __m512i tbg = _mm512_sub_epi16(_mm512_mulhi_epu16(bg, tone.gain8), tone.drop);
    const __m512i tr = _mm512_sub_epi16(_mm512_mulhi_epu16(x2, tone.gain8), tone.drop);
    const __m512i order = _mm512_set4_epi32(static_cast<int>(0xFF0F0706u), static_cast<int>(0xFF0D0504u),
                                            static_cast<int>(0xFF0B0302u), static_cast<int>(0xFF090100u));
    return _mm512_shuffle_epi8(_mm512_packus_epi16(tbg, tr), order);
  }
  const __m512i b = High16(x0);
  const __m512i g = _mm512_madd_epi16(x1, _mm512_set1_epi32(256 << 16));
  const __m512i px = _mm512_mask_blend_epi16(kOddWords, _mm512_or_si512(b, g), x2);
  if (M == kNoTone) return px;
  return _mm512_subs_epu8(_mm512_adds_epu8(px, tone.up), tone.down);
}

// The windows a group's lanes read first: its own, or the first of a split.
struct LaneWindows {
  uint32_t first[2], second[2];
};

inline LaneWindows WindowsOf(const LensGroup& g, const LensSplit* splits) {
  if (!(g.at[0] & LensGroup::kOwn)) return {{g.at[0], g.at[0]}, {g.at[0], g.at[0]}};
  if (!(g.at[1] & LensGroup::kSplit)) {
    const uint32_t a0 = g.at[0] & ~LensGroup::kOwn;
    return {{a0, g.at[1]}, {a0, g.at[1]}};
  }
  const LensSplit& s = splits[g.at[1] & ~LensGroup::kSplit];
  return {{s.first[0], s.first[1]}, {s.second[0], s.second[1]}};
}

inline bool IsSplit(const LensGroup& g) { return (g.at[0] & LensGroup::kOwn) && (g.at[1] & LensGroup::kSplit); }

template <ToneMode M>
inline __m512i Pair(const Planes& p, const LensGroup& a, const LensGroup& b, const LensSplit* splits, __m512i bias,
                    const Tone& tone) {
  const PairArgs args = ArgsOf(a, b);
  // Groups of one kind come in long runs (the map sees to it), so these
  // branches mostly predict.
  if (!((a.at[0] | b.at[0]) & LensGroup::kOwn)) {
    const auto both = [&](const uint32_t* plane) {
      return _mm512_shuffle_epi8(Join(Window(plane, a.at[0]), Window(plane, b.at[0])), args.place);
    };
    return Blend16<M>(args, both(p.c0), both(p.c1), both(p.c2), bias, tone);
  }
  const LaneWindows wa = WindowsOf(a, splits), wb = WindowsOf(b, splits);
  const auto lanes = [](const uint32_t* plane, const uint32_t (&x)[2], const uint32_t (&y)[2]) {
    return Join(Windows(plane, x[0], x[1]), Windows(plane, y[0], y[1]));
  };
  if (!IsSplit(a) && !IsSplit(b)) {
    const auto own = [&](const uint32_t* plane) {
      return _mm512_shuffle_epi8(lanes(plane, wa.first, wb.first), args.place);
    };
    return Blend16<M>(args, own(p.c0), own(p.c1), own(p.c2), bias, tone);
  }
  // Two windows a lane, place bit 7 choosing as in LensAvx2.cpp; a group
  // that is not split has that bit clear, so its second reads give 0.
  const __m512i second = _mm512_xor_si512(args.place, _mm512_set1_epi8(static_cast<char>(0x80)));
  const auto split = [&](const uint32_t* plane) {
    return _mm512_or_si512(_mm512_shuffle_epi8(lanes(plane, wa.first, wb.first), args.place),
                           _mm512_shuffle_epi8(lanes(plane, wa.second, wb.second), second));
  };
  return Blend16<M>(args, split(p.c0), split(p.c1), split(p.c2), bias, tone);
}

template <ToneMode M>
void PairsWith(const Planes& p, const LensGroup* g, const LensSplit* splits, uint32_t* dst, int64_t n,
               const ToneArgs* tone, bool stream) {
  const Tone t(tone);
  // As LensAvx2.cpp: 255 * 32640 makes each sum that of BlendBilinear, and
  // kHigh adds the shift and its lift above it, modulo 2^32.
  const uint32_t shift = M == kHigh ? static_cast<uint32_t>(tone->shift + tone->lift) << 16 : 0u;
  const __m512i bias = _mm512_set1_epi32(static_cast<int>(255u * 32640u + shift));
  const auto ahead = [](const LensGroup* at) {
    _mm_prefetch(reinterpret_cast<const char*>(at + 8), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(at + 8) + 64, _MM_HINT_T0);
  };
  int64_t i = 0;
  if (stream) {
    for (; i + 16 <= n; i += 16, g += 2) {
      ahead(g);
      _mm512_stream_si512(reinterpret_cast<__m512i*>(dst + i), Pair<M>(p, g[0], g[1], splits, bias, t));
    }
  } else {
    for (; i + 16 <= n; i += 16, g += 2) {
      ahead(g);
      _mm512_storeu_si512(dst + i, Pair<M>(p, g[0], g[1], splits, bias, t));
    }
  }
  if (i < n) {
    // One or two groups left; a lone one is paired with itself.
    const LensGroup& second = n - i > 8 ? g[1] : g[0];
    const __mmask16 keep = static_cast<__mmask16>((1u << (n - i)) - 1);
    _mm512_mask_storeu_epi32(dst + i, keep, Pair<M>(p, g[0], second, splits, bias, t));
  }
  if (stream) _mm_sfence();
}

}  // namespace

void LensBlendGroupsAvx512(const uint32_t* planes, int32_t cw, const LensGroup* groups, const LensSplit* splits,
                           uint32_t* dst, int64_t n, const ToneArgs* tone, bool stream) {
  // The tones beyond these (contrast below 0, or settings past every
  // saturation) are the AVX2 kernel's.
  if (tone && tone->gain != 256 && !tone->high) {
    LensBlendGroupsAvx2(planes, cw, groups, splits, dst, n, tone, stream);
    return;
  }
  const size_t width = static_cast<size_t>(cw);
  const Planes p{planes, planes + width, planes + 2 * width};
  // Streaming stores of whole vectors need 64-byte alignment.
  stream = stream && (reinterpret_cast<uintptr_t>(dst) & 63) == 0;
  if (!tone) {
    PairsWith<kNoTone>(p, groups, splits, dst, n, tone, stream);
  } else if (tone->gain == 256) {
    PairsWith<kOffset>(p, groups, splits, dst, n, tone, stream);
  } else {
    PairsWith<kHigh>(p, groups, splits, dst, n, tone, stream);
  }
}

}  // namespace vizo::rows
