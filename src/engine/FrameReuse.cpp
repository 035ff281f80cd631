#include "engine/FrameReuse.h"

#include <cstring>
#include <new>

namespace vizo::engine {

namespace {

// Words compared at a time before the one that differs is looked for.
constexpr int32_t kRun = 16;

// The first and last of n words where a and b differ; false where none does.
bool Differences(const uint32_t* a, const uint32_t* b, int32_t n, int32_t& first, int32_t& last) {
  int32_t i = 0;
  while (i + kRun <= n && std::memcmp(a + i, b + i, 4 * kRun) == 0) i += kRun;
  while (i < n && a[i] == b[i]) ++i;
  if (i == n) return false;
  first = i;
  int32_t j = n;
  while (j - kRun > i && std::memcmp(a + j - kRun, b + j - kRun, 4 * kRun) == 0) j -= kRun;
  while (a[j - 1] == b[j - 1]) --j;
  last = j - 1;
  return true;
}

}  // namespace

bool FrameReuse::Compare(const TDIB& capture, TPoint origin, const Pass& pass, bool follow, Changes& changes) {
  const int32_t w = capture.Width(), h = capture.Height();
  const size_t rowBytes = 4 * static_cast<size_t>(w);
  const size_t words = static_cast<size_t>(w) * static_cast<size_t>(h);
  const bool same = valid_ && pass_ == pass && kept_.size() == words;
  changes.rows.clear();
  changes.shift = {};
  valid_ = false;  // until the capture is kept
  try {
    changes.rows.reserve(static_cast<size_t>(h));  // made once: later frames allocate nothing
    if (!same) kept_.resize(words);
  } catch (const std::bad_alloc&) {
    kept_ = {};  // nothing to compare with: this frame is made whole
    return false;
  }
  const auto keep = [&] {
    for (int32_t y = 0; y < h; ++y) std::memcpy(kept_.data() + static_cast<size_t>(y) * w, capture.Row(y), rowBytes);
    origin_ = origin;
    pass_ = pass;
    valid_ = true;
  };
  if (!same) {
    keep();
    return false;
  }
  // Far moves compare as nothing kept; the sums stay well within 64 bits.
  const int64_t dx = follow ? int64_t{origin.X} - origin_.X : 0;
  const int64_t dy = follow ? int64_t{origin.Y} - origin_.Y : 0;
  const bool overlap = dx > -w && dx < w && dy > -h && dy < h;
  changes.shift = overlap ? TPoint{static_cast<int32_t>(dx), static_cast<int32_t>(dy)} : TPoint{};
  const Span whole{0, w - 1};
  if (!overlap) {
    changes.rows.assign(static_cast<size_t>(h), whole);
    keep();
    return true;
  }
  const int32_t sx = changes.shift.X, sy = changes.shift.Y;
  // Columns x0..x1 - 1 of the capture have kept pixels, at x + sx.
  const int32_t x0 = std::max(0, -sx), x1 = std::min(w, w - sx);
  changes.rows.resize(static_cast<size_t>(h));
  // Each row is kept as soon as it is compared: in the order that leaves the
  // kept rows later rows compare with still as they were.
  const bool up = sy < 0;
  for (int32_t i = 0; i < h; ++i) {
    const int32_t y = up ? h - 1 - i : i, ky = y + sy;
    Span& s = changes.rows[static_cast<size_t>(y)];
    uint32_t* keptRow = kept_.data() + static_cast<size_t>(y) * w;
    if (ky < 0 || ky >= h) {
      s = whole;
    } else {
      s = {};
      const uint32_t* now = capture.Row(y) + x0;
      const uint32_t* kept = kept_.data() + static_cast<size_t>(ky) * w + x0 + sx;
      if (Differences(now, kept, x1 - x0, s.first, s.last)) {
        s.first += x0;
        s.last += x0;
      }
      // In place, rows that did not change are kept as they are.
      if (sx == 0 && sy == 0 && s.Empty()) continue;
    }
    std::memcpy(keptRow, capture.Row(y), rowBytes);
  }
  origin_ = origin;
  valid_ = true;
  return true;
}

}  // namespace vizo::engine
