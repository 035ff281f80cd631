// Steady frames allocate nothing: every heap request of this program, through
// operator new or the C allocator (wrapped at link time, see CMakeLists.txt),
// is counted while a tick runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/Magnifier.h"
#include "image/Dib.h"
#include "platform/headless/Headless.h"
#include "support/arrow_cursor.h"
#include "support/fake_tick_host.h"

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* p, size_t size);
void* __real_aligned_alloc(size_t alignment, size_t size);
}

namespace {

std::atomic<bool> gCounting{false};
std::atomic<int64_t> gAllocations{0};

void Note() {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
}

void* New(size_t size) {
  Note();
  if (void* p = __real_malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* NewAligned(size_t size, std::align_val_t align) {
  Note();
  const size_t a = static_cast<size_t>(align);
  if (void* p = __real_aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}

}  // namespace

extern "C" {
void* __wrap_malloc(size_t size) {
  Note();
  return __real_malloc(size);
}
void* __wrap_calloc(size_t count, size_t size) {
  Note();
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* p, size_t size) {
  Note();
  return __real_realloc(p, size);
}
void* __wrap_aligned_alloc(size_t alignment, size_t size) {
  Note();
  return __real_aligned_alloc(alignment, size);
}
}

void* operator new(size_t size) { return New(size); }
void* operator new[](size_t size) { return New(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  Note();
  return __real_malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  Note();
  return __real_malloc(size == 0 ? 1 : size);
}
void* operator new(size_t size, std::align_val_t a) { return NewAligned(size, a); }
void* operator new[](size_t size, std::align_val_t a) { return NewAligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

namespace vizo::engine {
namespace {

using platform::HeadlessPlatform;
using platform::HeadlessWindow;
using platform::Picture;

// Allocations made while fn runs.
template <typename Fn>
int64_t Counted(Fn&& fn) {
  const int64_t before = gAllocations.load();
  gCounting.store(true);
  fn();
  gCounting.store(false);
  return gAllocations.load() - before;
}

Picture Screen() {
  Picture p{640, 480, {}};
  p.pixels.resize(static_cast<size_t>(p.width) * p.height);
  uint32_t v = 12345;
  for (uint32_t& w : p.pixels) w = (v = v * 1103515245u + 12345u) >> 8;
  return p;
}

// Cursor overlay and crosshair always on: every stage of the tick runs.
struct Host : testing::FakeTickHost {
  Host() { kurzor = kriz = true; resample = false; }
};

TEST(TickAllocations, TheCounterSeesBothAllocators) {
  EXPECT_GE(Counted([] { delete new int(1); }), 1);
  EXPECT_GE(Counted([] {
    TDIB d;
    d.SetDimensions(3, 3);
  }), 1);
}

struct Mode {
  const char* name;
  bool roko, resample;
  int32_t zoom;
};

TEST(TickAllocations, SteadyFramesAllocateNothing) {
  const Mode modes[] = {
      {"nearest", false, false, 4},       {"nearest", false, false, 16},
      {"bilinear", false, true, 4},       {"bilinear", false, true, 16},
      {"fish-eye nearest", true, false, 4}, {"fish-eye bilinear", true, true, 4},
  };
  for (const Mode& mode : modes) {
    for (bool toned : {false, true}) {
      HeadlessPlatform platform;
      platform.SetScreen(Screen());
      platform.SetCursor(testing::ArrowCursor());
      platform.SetTickCount(1000);
      Host host;
      host.roko = mode.roko;
      host.resample = mode.resample;
      host.window.SetClientSize({300, 180});
      host.window.SetClientOrigin({100, 100});
      TMagnifier m(platform, host);
      m.Create();
      m.SetZoom(mode.zoom);
      m.FJas = toned ? -1 : 0;
      m.FKontrast = toned ? 3 : 0;
      m.FRunning = -1;
      platform.SetPointer({320, 240});
      m.Timer1Timer();  // the first frame may size and build what frames keep
      int64_t during = 0;
      // The pointer moves (also to an edge, where the capture is clamped) and
      // the clock passes the auto-hide delay.
      for (const TPoint p : {TPoint{321, 243}, TPoint{2, 1}, TPoint{639, 479}, TPoint{250, 200}}) {
        platform.SetPointer(p);
        platform.SetTickCount(platform.TickCount() + 700);
        during += Counted([&] { m.Timer1Timer(); });
      }
      EXPECT_EQ(during, 0) << mode.name << " z" << mode.zoom << (toned ? " toned" : "");
      EXPECT_EQ(platform.CursorsOutstanding(), 0);
    }
  }
}

}  // namespace
}  // namespace vizo::engine
