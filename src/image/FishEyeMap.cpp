#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "image/FishEye.h"
#include "image/RowKernels.h"
#include "image/ToneTable.h"

namespace vizo {

bool FishEyeMap::Prepare(int32_t outputW, int32_t outputH, int32_t captureW, int32_t captureH,
                         bool resample, bool groups) {
  if (!Fits(outputW, outputH, captureW, captureH)) {
    blend_ = {};
    nearest_ = {};
    scratch_ = {};
    quads_ = {};
    groups_ = {};
    nearGroups_ = {};
    unpackable_[0] = unpackable_[1] = false;
    w_ = h_ = cw_ = ch_ = 0;
    if (outputW <= 0 || outputH <= 0 || captureW < 2 || captureH < 2) return false;
    const uint64_t pixels = static_cast<uint64_t>(outputW) * static_cast<uint64_t>(outputH);
    const uint64_t words = static_cast<uint64_t>(captureW) * static_cast<uint64_t>(captureH);
    // Lens entries hold twice a word's index.
    if (words > std::numeric_limits<uint32_t>::max() / 2 || pixels > blend_.max_size()) return false;
    w_ = outputW;
    h_ = outputH;
    cw_ = captureW;
    ch_ = captureH;
  }
  const bool perPixel = resample ? !blend_.empty() : !nearest_.empty();
  const bool packed = resample ? !groups_.empty() : !nearGroups_.empty();
  bool& unpackable = unpackable_[resample ? 1 : 0];
  if (groups ? packed || (perPixel && unpackable) : perPixel) return true;
  try {
    if (!perPixel && !Build(resample)) return false;
    if (groups) {
      if (!Pack(resample)) unpackable = true;
    } else if (resample) {
      groups_ = {};
    } else {
      nearGroups_ = {};
    }
    return true;
  } catch (const std::bad_alloc&) {
    if (resample) {
      blend_ = {};
      quads_ = {};
      groups_ = {};
    } else {
      nearest_ = {};
      nearGroups_ = {};
    }
    return false;
  }
}

bool FishEyeMap::PackWindows(uint32_t base, const uint32_t (&index)[8], LensNearGroup& group) const {
  const uint64_t words = static_cast<uint64_t>(cw_) * static_cast<uint64_t>(ch_);
  // The second stretch starts at the first word beyond the first one.
  uint32_t second = base;
  for (uint32_t i : index) {
    if (i - base >= 8 && (second == base || i < second)) second = i;
  }
  const uint32_t d = second - base;
  if (d >= 4096 || static_cast<uint64_t>(second) + 8 > words) return false;
  uint16_t off[8];
  for (int k = 0; k < 8; ++k) {
    const uint32_t from = index[k] - base < 8 ? 0 : 1;
    const uint32_t place = index[k] - (from ? second : base);
    if (place >= 8) return false;
    off[k] = static_cast<uint16_t>(place | from << 3 | d << 4);
  }
  group.base = base | LensNearGroup::kWindow;
  std::copy(off, off + 8, group.off);
  return true;
}

bool FishEyeMap::Pack(bool resample) {
  const int64_t n = static_cast<int64_t>(w_) * h_;
  const size_t count = static_cast<size_t>((n + 7) / 8);
  if (resample) {
    groups_.assign(count, LensGroup{});
  } else {
    nearGroups_.assign(count, LensNearGroup{});
  }
  for (size_t g = 0; g < count; ++g) {
    uint32_t index[8];
    for (int k = 0; k < 8; ++k) {
      // Past the last pixel the group repeats it; those lanes are not stored.
      const size_t i = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(8 * g) + k, n - 1));
      index[k] = resample ? blend_[i].index2 / 2 : nearest_[i];
      if (resample) {
        groups_[g].w[2 * k] = blend_[i].wx;
        groups_[g].w[2 * k + 1] = blend_[i].wy;
      }
    }
    const uint32_t base = *std::min_element(index, index + 8);
    // The blend keeps its offsets doubled (see LensGroup).
    const uint32_t reach = std::numeric_limits<uint16_t>::max() / (resample ? 2 : 1);
    if (*std::max_element(index, index + 8) - base > reach) {
      if (resample) {
        groups_ = {};
      } else {
        nearGroups_ = {};
      }
      return false;
    }
    if (resample) {
      // base < 2^31: the map refuses captures of 2^31 words or more.
      groups_[g].base2 = 2 * base;
      for (int k = 0; k < 8; ++k) groups_[g].off2[k] = static_cast<uint16_t>(2 * (index[k] - base));
    } else {
      if (!PackWindows(base, index, nearGroups_[g])) {
        nearGroups_[g].base = base;
        for (int k = 0; k < 8; ++k) nearGroups_[g].off[k] = static_cast<uint16_t>(index[k] - base);
      }
    }
  }
  if (resample) {
    blend_ = {};
  } else {
    nearest_ = {};
  }
  return true;
}

bool FishEyeMap::Build(bool resample) {
  const size_t pixels = static_cast<size_t>(w_) * static_cast<size_t>(h_);
  if (resample) {
    blend_.resize(pixels);
    quads_.resize(static_cast<size_t>(cw_) * static_cast<size_t>(ch_));
  } else {
    nearest_.resize(pixels);
    scratch_.resize(static_cast<size_t>(cw_) * static_cast<size_t>(ch_));
  }
  const LensGeometry lens = LensFor(w_, h_);
  const uint32_t cw = static_cast<uint32_t>(cw_);
  size_t i = 0;
  for (int32_t y = 0; y < h_; ++y) {
    for (int32_t x = 0; x < w_; ++x, ++i) {
      const LensSample p = SampleLens(lens, x, y);
      const int32_t x0 = std::clamp(p.sx, 0, cw_ - 1), y0 = std::clamp(p.sy, 0, ch_ - 1);
      if (!resample) {
        nearest_[i] = static_cast<uint32_t>(y0) * cw + static_cast<uint32_t>(x0);
        continue;
      }
      if (p.wx < 0 || p.wx > 255 || p.wy < 0 || p.wy > 255) {
        // Only float positions far beyond any screen (past 2^22) could get
        // here; such a lens is left to the reference.
        blend_ = {};
        quads_ = {};
        return false;
      }
      LensEntry& e = blend_[i];
      int32_t left = x0, top = y0;
      e.wx = static_cast<uint8_t>(p.wx);
      e.wy = static_cast<uint8_t>(p.wy);
      if (std::clamp(p.sx + 1, 0, cw_ - 1) == x0) {  // right neighbour clamped onto the sample
        left = x0 - 1;
        e.wx = 255;
        if (left < 0) {  // sx + 1 < 0: the sample is column 0 and so is its neighbour
          left = 0;
          e.wx = 0;
        }
      }
      if (std::clamp(p.sy + 1, 0, ch_ - 1) == y0) {
        top = y0 - 1;
        e.wy = 255;
        if (top < 0) {
          top = 0;
          e.wy = 0;
        }
      }
      e.wxc = static_cast<uint8_t>(255 - e.wx);
      e.wyc = static_cast<uint8_t>(255 - e.wy);
      e.index2 = 2 * (static_cast<uint32_t>(top) * cw + static_cast<uint32_t>(left));
    }
  }
  ++builds_;
  return true;
}

void FishEye(const TDIB& capture, TDIB& output, int32_t zoom, bool resample, int32_t jas,
             int32_t kontrast, FishEyeMap* map, TView view) {
  if (zoom != 4) return;
  const rows::RowKernels* k = rows::Active();
  const int32_t w = output.Width(), h = output.Height();
  const int32_t cw = capture.Width(), ch = capture.Height();
  const bool grouped =
      k && (resample ? k->lensBlendGroups != nullptr && k->lensQuads != nullptr : k->gatherGroups != nullptr);
  if (!k || !map || !map->Prepare(w, h, cw, ch, resample, grouped)) {
    FishEyeScalar(capture, output, zoom, resample, jas, kontrast, view);
    return;
  }
  // Output rows are contiguous too, so the groups run through the whole frame.
  uint32_t* const out = output.Row(0);
  const int64_t pixels = static_cast<int64_t>(w) * h;
  // A frame this large leaves the caches anyway; writing it past them saves
  // reading every line in before it is overwritten.
  constexpr int64_t kStreamPixels = int64_t{1} << 20;
  const bool stream = pixels >= kStreamPixels && (reinterpret_cast<uintptr_t>(out) & 31) == 0;
  const TToneParams p = PrepareTone(jas, kontrast);
  // The colour view is one more step over the words the lens has toned.
  const bool viewed = view != TView::Normal;
  const rows::ViewArgs va = viewed ? ViewArgsFor(PrepareView(view)) : rows::ViewArgs{};
  ToneTable tone;
  if (p.Active && (resample ? !k->fusedTone : !k->toneRow)) BuildToneTable(p, tone);
  // Capture rows are contiguous, so a map index addresses the whole block.
  const uint32_t* words = capture.Row(0);
  if (resample) {
    const rows::ToneArgs args = ToneArgsFor(p);
    const rows::ToneArgs* fused = p.Active && k->fusedTone ? &args : nullptr;
    if (grouped && map->Groups()) {
      LensQuad* quads = map->Quads();
      k->lensQuads(words, cw, ch, quads);
      if (viewed) {
        // In stretches of whole groups, each viewed while it is still in the cache.
        constexpr int64_t kStretch = 8192;
        for (int64_t i = 0; i < pixels; i += kStretch) {
          const int64_t n = std::min(kStretch, pixels - i);
          k->lensBlendGroups(quads, map->Groups() + i / 8, out + i, n, fused, false);
          k->viewRow(out + i, static_cast<int32_t>(n), &va);
        }
        return;
      }
      k->lensBlendGroups(quads, map->Groups(), out, pixels, fused, stream);
      return;
    }
    if (k->lensQuads) {
      // The neighbourhoods are laid out once; every lens pixel then reads one of them.
      LensQuad* quads = map->Quads();
      k->lensQuads(words, cw, ch, quads);
      for (int32_t y = 0; y < h; ++y) {
        k->lensBlendQuads(quads, map->Row(y), output.Row(y), w, fused);
        if (viewed) k->viewRow(output.Row(y), w, &va);
      }
      return;
    }
    for (int32_t y = 0; y < h; ++y) {
      uint32_t* dst = output.Row(y);
      k->lensBlend(words, cw, map->Row(y), dst, w, fused);
      if (p.Active && !k->fusedTone) ToneRow(tone, dst, w);
      if (viewed) k->viewRow(dst, w, &va);
    }
    return;
  }
  if (p.Active || viewed) {
    // Toning the capture first tones each source pixel once, not once per output pixel.
    uint32_t* toned = map->Scratch();
    const size_t count = static_cast<size_t>(cw) * static_cast<size_t>(ch);
    if (!p.Active) {
      std::copy(words, words + count, toned);
    } else if (k->toneRow) {
      const rows::ToneArgs args = ToneArgsFor(p);
      // Rows are contiguous: the whole capture is one long row.
      for (size_t i = 0; i < count; i += 1u << 30) {
        const size_t n = std::min<size_t>(count - i, 1u << 30);
        k->toneRow(words + i, toned + i, static_cast<int32_t>(n), &args);
      }
    } else {
      for (size_t i = 0; i < count; ++i) toned[i] = tone(words[i]);
    }
    if (viewed) {
      for (size_t i = 0; i < count; i += 1u << 30) {
        k->viewRow(toned + i, static_cast<int32_t>(std::min<size_t>(count - i, 1u << 30)), &va);
      }
    }
    words = toned;
  }
  if (grouped && map->NearGroups()) {
    k->gatherGroups(words, map->NearGroups(), out, pixels, stream);
    return;
  }
  for (int32_t y = 0; y < h; ++y) k->gather(words, map->NearestRow(y), output.Row(y), w);
}

}  // namespace vizo
