// The fish-eye lens: a radial picture of the capture over the whole output.
// An output pixel at distance r from the centre shows the capture point s * r
// output pixels from it, s = (0.97 * r / R)^2, R half the output's diagonal.
//
// Precision is part of the result: cx, cy, k, dx, dy, s and the rounded u and v
// are single precision, everything else (r included) double.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "image/Dib.h"
#include "image/LensEntry.h"
#include "image/Rounding.h"
#include "image/View.h"

namespace vizo {

struct LensGeometry {
  float cx = 0;  // W * 0.5
  float cy = 0;  // H * 0.5
  float k = 0;   // 0.97 / sqrt(cx^2 + cy^2)
};

struct LensSample {
  float s = 0;   // lens factor
  double u = 0;  // capture position, in capture pixels
  double v = 0;
  int32_t sx = 0, sy = 0;  // u and v rounded, halves to even
  int32_t wx = 0, wy = 0;  // bilinear weights, measured from sx - 0.5 and sy - 0.5
};

LensGeometry LensFor(int32_t outputW, int32_t outputH);
LensSample SampleLens(const LensGeometry& lens, int32_t x, int32_t y);

// One axis of a pixel's place relative to the centre: d = x - cx (or y - cy)
// and d^2 formed in double. Shared by a whole column (row), so the map's build
// forms it once per column and row.
struct LensAxis {
  float d = 0;
  double d2 = 0;
};

inline LensAxis LensAxisAt(float centre, int32_t i) {
  const float d = static_cast<float>(i) - centre;
  return {d, static_cast<double>(d) * d};
}

// SampleLens from the two axes of its pixel. Inline so that the map's build
// loop keeps it in registers; SampleLens is this and nothing else.
inline LensSample SampleLensAt(const LensGeometry& lens, LensAxis x, LensAxis y) {
  LensSample p;
  const double r = std::sqrt(x.d2 + y.d2);
  const double kr = static_cast<double>(lens.k) * r;
  p.s = static_cast<float>(kr * kr);
  p.u = (static_cast<double>(lens.cx) + static_cast<double>(p.s) * x.d) * 0.25;
  p.v = (static_cast<double>(lens.cy) + static_cast<double>(p.s) * y.d) * 0.25;
  p.sx = RoundHalfEven(p.u);
  p.sy = RoundHalfEven(p.v);
  const float us = static_cast<float>(p.u);
  const float vs = static_cast<float>(p.v);
  p.wx = RoundHalfEven(255.0 * (static_cast<double>(us) - p.sx + 0.5));
  p.wy = RoundHalfEven(255.0 * (static_cast<double>(vs) - p.sy + 0.5));
  return p;
}

// The lens of one output and capture geometry, sample by sample as SampleLens
// gives it, so that a frame is a gather and a blend. Owned by whoever runs the
// frames; rebuilt only when the geometry changes.
class FishEyeMap {
 public:
  // Fits the map to the geometry, building the table a sampling mode needs on
  // first use; false (and no table) when it is too large to hold or to index,
  // or the capture is narrower or lower than two pixels.
  // groups: the caller's kernels read LensGroup / LensNearGroup; the table is
  // then packed into them where the geometry allows (see Groups()).
  bool Prepare(int32_t outputW, int32_t outputH, int32_t captureW, int32_t captureH, bool resample,
               bool groups = false);
  bool Fits(int32_t outputW, int32_t outputH, int32_t captureW, int32_t captureH) const {
    return w_ > 0 && w_ == outputW && h_ == outputH && cw_ == captureW && ch_ == captureH;
  }
  // How many times a table has been built.
  int64_t Builds() const { return builds_; }
  // The compact tables, all pixels in output order, eight to a group; null
  // where the map holds the per-pixel form instead (Row, NearestRow).
  const LensGroup* Groups() const { return groups_.empty() ? nullptr : groups_.data(); }
  // The windows of the split bilinear groups (LensGroup::kSplit).
  const LensSplit* Splits() const { return splits_.data(); }
  size_t SplitCount() const { return splits_.size(); }
  const LensNearGroup* NearGroups() const { return nearGroups_.empty() ? nullptr : nearGroups_.data(); }
  // The offsets of the nearest groups that gather (LensNearGroup::d).
  const LensNearSpill* NearSpills() const { return nearSpills_.data(); }
  size_t NearSpillCount() const { return nearSpills_.size(); }
  // Bilinear neighbourhoods of row y.
  const LensEntry* Row(int32_t y) const { return blend_.data() + static_cast<size_t>(y) * w_; }
  // Capture word of each pixel of row y, for nearest sampling.
  const uint32_t* NearestRow(int32_t y) const { return nearest_.data() + static_cast<size_t>(y) * w_; }
  // Room for a toned copy of the capture, kept with the map so frames allocate nothing.
  uint32_t* Scratch() { return scratch_.data(); }
  // Room for the capture laid out as the bilinear groups' windows (LensEntry.h).
  uint32_t* Planes() { return planes_.data(); }

 private:
  // The per-pixel table of a mode; false where the lens is left to the reference.
  bool Build(bool resample);
  // The grouped table of a mode, straight from the lens; false (and no
  // groups) where eight pixels span too many words, or as Build.
  bool Pack(bool resample);
  // The per-frame room a mode's kernels need beside the table.
  void MakeRoom(bool resample);
  void DropGroups(bool resample);
  // The bilinear groups straight from the lens, row by row; false as Pack.
  bool PackBlend();
  // The two-stretch form of a nearest group (LensNearGroup), where it fits.
  bool PackWindows(uint32_t base, const uint32_t (&index)[8], LensNearGroup& group) const;

  int32_t w_ = 0, h_ = 0, cw_ = 0, ch_ = 0;
  int64_t builds_ = 0;
  std::vector<LensEntry> blend_;
  std::vector<uint32_t> nearest_;
  std::vector<uint32_t> scratch_;
  std::vector<uint32_t> planes_;
  std::vector<LensGroup> groups_;
  std::vector<LensSplit> splits_;
  std::vector<LensNearGroup> nearGroups_;
  std::vector<LensNearSpill> nearSpills_;
  // Packing was tried for the mode and did not fit: the per-pixel table stays.
  bool unpackable_[2] = {false, false};
};

// Writes every output pixel, margin included, when zoom is 4; any other zoom
// writes nothing. The few margin pixels whose sample or neighbour would fall one
// beyond the capture take the nearest pixel inside it instead.
// With a map, the fast kernels take the samples from it (fitting it to the
// geometry first); without one, every sample is computed afresh.
// The colour view follows the tone: nearest views each capture pixel once,
// bilinear each output pixel.
void FishEye(const TDIB& capture, TDIB& output, int32_t zoom, bool resample, int32_t jas,
             int32_t kontrast, FishEyeMap* map = nullptr, TView view = TView::Normal);

// The reference, sample by sample.
void FishEyeScalar(const TDIB& capture, TDIB& output, int32_t zoom, bool resample, int32_t jas,
                   int32_t kontrast, TView view = TView::Normal);

}  // namespace vizo
