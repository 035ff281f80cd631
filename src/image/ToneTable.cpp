#include "image/ToneTable.h"

#include <algorithm>
#include <cstdlib>

namespace vizo {

void BuildToneTable(const TToneParams& p, ToneTable& table) {
  for (uint32_t v = 0; v < 256; ++v) {
    const uint32_t t = ApplyTone(p, v) & 0xFF;  // the blue channel of a word holding v there
    table.b[v] = t;
    table.g[v] = t << 8;
    table.r[v] = t << 16;
  }
}

rows::ToneArgs ToneArgsFor(const TToneParams& p) {
  // Past these limits every channel saturates either way (ROUNDING.md).
  return ToneArgsOf(std::clamp(p.Offset - 128, -32768, 32767), std::clamp(p.Gain, 0, 32767));
}

rows::ToneArgs ToneArgsOf(int32_t shift, int32_t gain) {
  rows::ToneArgs a;
  a.shift = shift;
  a.gain = gain;
  // ch + shift for ch in 0..255 lies between shift and shift + 255.
  const int32_t reach = std::max(std::abs(a.shift), std::abs(a.shift + 255));
  for (int32_t scale = 8; scale >= 0; --scale) {
    if ((reach << scale) <= 32767 && (a.gain << (8 - scale)) <= 32767) {
      a.narrow = true;
      a.scale = scale;
      a.scaledShift = static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(
          static_cast<uint32_t>(a.shift) << scale)));
      a.scaledGain = a.gain << (8 - scale);
      break;
    }
  }
  if (gain >= 0 && gain <= 255) {
    const int64_t lift = shift < 0 ? (static_cast<int64_t>(-shift) + 255) / 256 * 256 : 0;
    const int64_t low = shift + lift, high = low + 253;  // V for v = 0 and v = 253, the most a blend gives
    const int64_t drop = lift * gain / 256 - 128;
    // The tone before clamping, floor((v + shift) * gain / 256) + 128, at
    // both ends (it grows with v): the subtraction must not wrap.
    const int64_t first = (low * gain >> 8) - drop, last = (high * gain >> 8) - drop;
    if (high <= 65535 && first >= -32768 && last <= 32767 && drop >= -32768 && drop <= 32767) {
      a.high = true;
      a.lift = static_cast<int32_t>(lift);
      a.drop = static_cast<int32_t>(drop);
    }
  }
  return a;
}

void ToneRow(const ToneTable& table, uint32_t* words, int32_t n) {
  for (int32_t i = 0; i < n; ++i) words[i] = table(words[i]);
}

}  // namespace vizo
