/*
 * Converts a wheel delta into a signed bar movement, scaled by range and sensitivity.
 */
#include "ui/WheelStep.h"

#include <cmath>

namespace vizo::ui {

static_assert(sizeof(long double) > sizeof(double), "the wheel arithmetic needs the 80-bit extended format");

int64_t WheelStep(int32_t wheelDelta, bool reversed, int32_t wheelSens, int32_t min, int32_t max) {
  // Widened first, as max - min can overflow 32 bits.
  const long double range = static_cast<long double>(static_cast<int64_t>(max) - min);
  // For -20..20 this double lies just above 0.04, tipping exact halves outward.
  const double r = static_cast<double>(range / 1000.0L);
  const long double s = reversed ? 1.0L : -1.0L;
  long double v = static_cast<long double>(wheelDelta) * s;
  v = v / 120.0L;
  v = v * static_cast<long double>(wheelSens);
  v = v * static_cast<long double>(r);
  // llrint follows the current rounding mode, half-to-even by default.
  return static_cast<int64_t>(std::llrint(v));
}

}  // namespace vizo::ui
