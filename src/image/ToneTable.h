// Tone as a per-pass table: ApplyTone depends on each channel byte alone, so
// 256 entries per channel, filled from ApplyTone itself, reproduce it exactly.
#pragma once

#include <cstdint>

#include "image/RowKernels.h"
#include "image/Tone.h"

namespace vizo {

struct ToneTable {
  uint32_t b[256];  // toned value of each byte, already in its channel's place
  uint32_t g[256];
  uint32_t r[256];

  // Like ApplyTone: the fourth byte of the result is 0.
  uint32_t operator()(uint32_t word) const {
    return b[word & 0xFF] | g[(word >> 8) & 0xFF] | r[(word >> 16) & 0xFF];
  }
};

void BuildToneTable(const TToneParams& p, ToneTable& table);

// The same tone for the vector kernels.
rows::ToneArgs ToneArgsFor(const TToneParams& p);
// The vector kernels' forms of a shift and gain already limited to int16
// (ToneArgsFor limits them).
rows::ToneArgs ToneArgsOf(int32_t shift, int32_t gain);

// Tones n words in place.
void ToneRow(const ToneTable& table, uint32_t* words, int32_t n);

}  // namespace vizo
