// The wheel arithmetic of the brightness and contrast bars.
#pragma once

#include <cstdint>

namespace vizo::ui {

// Bar positions one wheel movement asks for: ((delta * s) / 120) * sens * r with
// s = +1 reversed, -1 otherwise, and r = (max - min) / 1000 rounded to double;
// each operation in 80-bit extended precision (long double on x86 g++ and
// mingw-w64), the result rounded to nearest with halves to even. The extended
// evaluation decides halves: a delta of 30 on a -20..20 bar with sensitivity 50
// gives a hair beyond -0.5 and so -1, where doubles would give exactly -0.5.
int64_t WheelStep(int32_t wheelDelta, bool reversed, int32_t wheelSens, int32_t min, int32_t max);

}  // namespace vizo::ui
