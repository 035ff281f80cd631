// The window side of the frame tick for engine tests: switches as plain
// fields, a headless window that records what is painted.
#pragma once

#include "engine/Magnifier.h"
#include "platform/headless/Headless.h"

namespace vizo::testing {

class FakeTickHost : public engine::TickHost {
 public:
  bool Checked(engine::Switch s) const override {
    switch (s) {
      case engine::Switch::ROko: return roko;
      case engine::Switch::Resample: return resample;
      case engine::Switch::Kurzor: return kurzor;
      case engine::Switch::Kriz: return kriz;
      case engine::Switch::Grid: return grid;
    }
    return false;
  }
  void HideControls() override { ++hides; }
  TPoint ClientOrigin() const override { return window.ClientOrigin(); }
  TSize ClientSize() const override { return window.ClientSize(); }
  void Paint(const TDIB& buffer) override { window.Paint(buffer, 0, 0); }

  bool roko = false, resample = true, kurzor = false, kriz = false, grid = false;
  int hides = 0;
  platform::HeadlessWindow window;
};

}  // namespace vizo::testing
