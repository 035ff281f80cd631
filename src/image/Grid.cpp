#include "image/Grid.h"

#include <cassert>
#include <vector>

namespace vizo {
namespace {

bool OnGrid(int32_t i, int32_t zoom) { return i % zoom == zoom - 1; }

}  // namespace

void DrawPixelGridScalar(TDIB& output, int32_t zoom) {
  assert(zoom == 4 || zoom == 16);
  const int32_t lastX = output.Width() - 2 * zoom, lastY = output.Height() - 2 * zoom;
  for (int32_t y = 0; y <= lastY; ++y) {
    uint32_t* row = output.Row(y);
    for (int32_t x = 0; x <= lastX; ++x) {
      if (OnGrid(x, zoom) || OnGrid(y, zoom)) row[x] = GridColour(row[x]);
    }
  }
}

// After pixel repetition a block's pixels are all one word, so the colour is
// worked out once for each run of equal words; any other picture still gets
// exactly the reference's pixels.
void DrawPixelGrid(TDIB& output, int32_t zoom) {
  assert(zoom == 4 || zoom == 16);
  const int32_t lastX = output.Width() - 2 * zoom, lastY = output.Height() - 2 * zoom;
  if (lastX < 0 || lastY < 0) return;
  uint32_t in = 0, out = GridColour(0);
  const auto colour = [&](uint32_t word) {
    if (word != in) {
      in = word;
      out = GridColour(word);
    }
    return out;
  };
  for (int32_t y = 0; y <= lastY; ++y) {
    uint32_t* row = output.Row(y);
    if (OnGrid(y, zoom)) {
      for (int32_t x = 0; x <= lastX; ++x) row[x] = colour(row[x]);
    } else {
      for (int32_t x = zoom - 1; x <= lastX; x += zoom) row[x] = colour(row[x]);
    }
  }
}

}  // namespace vizo
