#include "image/ToneTable.h"

#include <algorithm>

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
  return {std::clamp(p.Offset - 128, -32768, 32767), std::clamp(p.Gain, 0, 32767)};
}

void ToneRow(const ToneTable& table, uint32_t* words, int32_t n) {
  for (int32_t i = 0; i < n; ++i) words[i] = table(words[i]);
}

}  // namespace vizo
