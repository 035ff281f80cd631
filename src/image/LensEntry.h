// One output pixel of the cached lens, for the bilinear blend. Plain data,
// shared with the vector kernels.
#pragma once

#include <cstdint>

namespace vizo {

// The sample's 2 x 2 neighbourhood always starts at capture word
// index2 / 2: the next word is its right neighbour and the word one capture
// width on its lower one. Where the reference
// clamps a neighbour onto the sample itself, the entry starts one pixel left
// (or up) with weight 255 instead: both then blend 255 * sample, exactly.
//
// The weights are stored with their complements so that the vector kernels
// spread them into multiply pairs with one byte shuffle each.
struct LensEntry {
  // 2 * (row * width + column): scaled by 2 it is the word's byte offset, one
  // addressing step with no shift.
  uint32_t index2;
  uint8_t wxc;     // 255 - wx
  uint8_t wx;      // weights of the right and lower neighbours
  uint8_t wyc;     // 255 - wy
  uint8_t wy;
};

static_assert(sizeof(LensEntry) == 8);

// The capture once a frame as windows for the grouped bilinear lens: plane
// row r holds, per channel c (blue, green, red) and column x, the dword at
// (3 * r + c) * width + x whose bytes are that channel of capture rows 2r,
// 2r + 1, 2r + 2 and 2r + 3 (rows past the last repeat it), each minus 128.
// Sixteen bytes from any column on are then that channel of four columns and
// four rows: every 2 x 2 neighbourhood whose top-left lies within three
// columns and three rows of the window's first (the first row even). A
// capture of height h has h / 2 plane rows (neighbourhoods start at rows up
// to h - 2).

// Eight consecutive lens pixels (in output order, across row ends), 48
// bytes. w[l] holds the weights of pixels 4l .. 4l + 3 (a 128-bit lane of the
// kernel), pixel k in bytes 2k, 2k + 1 as (255 - wx, wx) and in bytes 8 + 2k,
// 9 + 2k as (255 - wy, wy): one unpack each spreads them into the multiply
// pairs. place[j] is 4 * column + row of pixel j's neighbourhood's top-left
// within its lane's window, which starts at plane dword at[l] (3 * r * width +
// first column).
// Mostly all eight lie within one window: lane 0's, kOwn clear in at[0], and
// lane 1's places count from it too. With kOwn set each lane has its own
// window; with kSplit set in at[1] as well, the rest of it numbers a
// LensSplit, each lane reads two windows, and place bit 7 says which (a group
// across a row end, whose two parts lie far apart).
struct LensGroup {
  static constexpr uint32_t kOwn = 0x80000000u;
  static constexpr uint32_t kSplit = 0x80000000u;
  uint8_t w[2][16];
  uint8_t place[8];
  uint32_t at[2];
};

static_assert(sizeof(LensGroup) == 48);

// The windows of a split group: first and second of each lane.
struct LensSplit {
  uint32_t first[2];
  uint32_t second[2];
};

// The same for nearest sampling, without weights, in 12 bytes for eight
// pixels. Most groups read at most two short stretches of the capture (a row
// and the next): where all eight words lie within the eight from base on and
// the eight from base + d on (d < 2^31, both stretches inside the capture),
// base carries kWindow and nibble k of places (bits 4k..4k + 3) is pixel k's
// place in its stretch (bits 0..2) and which stretch (bit 3): two loads and
// two permutes then stand for a gather. Other groups (the pixels up to 65535
// words apart) gather from base + the eight 16-bit offsets of their spill
// entry, number d of the map's spill table.
struct LensNearGroup {
  static constexpr uint32_t kWindow = 0x80000000u;
  uint32_t base;  // below 2^31 without the flag
  uint32_t places;
  uint32_t d;
};

static_assert(sizeof(LensNearGroup) == 12);

// The offsets of one group that gathers.
struct LensNearSpill {
  uint16_t off[8];
};

static_assert(sizeof(LensNearSpill) == 16);

}  // namespace vizo
