// The colour views as row kernels in plain C++: the reference's arithmetic,
// or for a simulation the tables ViewArgsFor drew up from it.
#include "image/RowKernels.h"

namespace vizo::rows {
namespace {

int32_t Clamp4095(int32_t s) { return s < 0 ? 0 : s > 4095 ? 4095 : s; }

uint32_t Generic(const ViewArgs& v, uint32_t w) {
  const int32_t l0 = v.linear[w & 0xFF], l1 = v.linear[(w >> 8) & 0xFF], l2 = v.linear[(w >> 16) & 0xFF];
  uint32_t o[3] = {};
  for (int32_t r = 0; r < v.rows; ++r) {
    o[r] = v.encode[Clamp4095((v.row[r][0] * l0 + v.row[r][1] * l1 + v.row[r][2] * l2 + 2048) >> 12)];
  }
  return o[v.rowOf[0]] | o[v.rowOf[1]] << 8 | o[v.rowOf[2]] << 16;
}

// kPair with its own channel in byte Own (0 or 2), entries of type E: the
// shifts are constants.
template <int Own, typename E>
uint32_t Pair(const ViewArgs& v, uint32_t w) {
  constexpr int kKey = Own == 0 ? 8 : 0, kOwn = 8 * Own;
  constexpr uint32_t kSpread = Own == 0 ? 0x010100u : 0x000101u;
  uint32_t e, line;
  if constexpr (sizeof(E) == 2) {
    e = v.pair16[(w >> kKey) & 0xFFFF];
    line = e & 0xFF00;
  } else {
    e = v.pair[(w >> kKey) & 0xFFFF];
    line = e >> 8;
  }
  return (e & 0xFF) * kSpread | uint32_t{v.own[line + ((w >> kOwn) & 0xFF)]} << kOwn;
}

// kLuma, keyed by green and red.
uint32_t Luma(const ViewArgs& v, uint32_t w) {
  const int32_t s = static_cast<int32_t>(v.pair[(w >> 8) & 0xFFFF]) + v.ownWeight * v.linear[w & 0xFF];
  return v.encode[Clamp4095(s >> 12)] * 0x010101u;
}

// Equal neighbours are left to the vector kernels' stretches: a test per word
// here costs more on varied pictures than it saves on flat ones.
template <uint32_t (*F)(const ViewArgs&, uint32_t)>
void Words(uint32_t* words, int32_t n, const ViewArgs& v) {
  for (int32_t i = 0; i < n; ++i) words[i] = F(v, words[i]);
}

}  // namespace

void SimulateWords(uint32_t* words, int32_t n, const ViewArgs* view) {
  const ViewArgs& v = *view;
  if (v.kind == ViewArgs::kPair) {
    if (v.pair16) {
      v.ownShift == 0 ? Words<Pair<0, uint16_t>>(words, n, v) : Words<Pair<2, uint16_t>>(words, n, v);
    } else {
      v.ownShift == 0 ? Words<Pair<0, uint32_t>>(words, n, v) : Words<Pair<2, uint32_t>>(words, n, v);
    }
  } else if (v.kind == ViewArgs::kLuma) {
    Words<Luma>(words, n, v);
  } else {
    Words<Generic>(words, n, v);
  }
}

void ViewRowPortable(uint32_t* words, int32_t n, const ViewArgs* view) {
  const ViewArgs& v = *view;
  switch (v.kind) {
    case ViewArgs::kNone:
      return;
    case ViewArgs::kInvert:
      for (int32_t i = 0; i < n; ++i) words[i] = ~words[i] & 0x00FFFFFFu;
      return;
    case ViewArgs::kGrey:
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t w = words[i];
        const uint32_t y = (19 * (w & 0xFF) + 183 * ((w >> 8) & 0xFF) + 54 * ((w >> 16) & 0xFF) + 128) >> 8;
        words[i] = y * 0x010101u;
      }
      return;
    default:
      SimulateWords(words, n, view);
      return;
  }
}

}  // namespace vizo::rows
