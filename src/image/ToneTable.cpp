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
  rows::ToneArgs a;
  // Past these limits every channel saturates either way (ROUNDING.md).
  a.shift = std::clamp(p.Offset - 128, -32768, 32767);
  a.gain = std::clamp(p.Gain, 0, 32767);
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
  return a;
}

void ToneRow(const ToneTable& table, uint32_t* words, int32_t n) {
  for (int32_t i = 0; i < n; ++i) words[i] = table(words[i]);
}

}  // namespace vizo
