// Every display: Ctrl+D between the primary display and all monitors, and a
// window brought back where it can be seen.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "forms/Application.h"
#include "ui/Vizo_f.h"
#include "util/Int32.h"

namespace vizo::ui {

using forms::TheApplication;

void TVizoForm::AcAllDisplaysExecute(TObject*) {
  FAllDisplays = !FAllDisplays;
  FVizoSection.Changed();
  ShowNotice(FAllDisplays ? kAllDisplaysNotice : kPrimaryDisplayNotice, std::nullopt);
}

bool CanBeReached(const platform::WindowRect& w, const std::vector<platform::WindowRect>& displays) {
  constexpr int64_t kMinWidth = 50, kMinHeight = 30;
  for (const platform::WindowRect& d : displays) {
    const int64_t left = std::max<int64_t>(w.Left, d.Left), top = std::max<int64_t>(w.Top, d.Top);
    const int64_t right = std::min<int64_t>(int64_t{w.Left} + w.Width, int64_t{d.Left} + d.Width);
    const int64_t bottom = std::min<int64_t>(int64_t{w.Top} + w.Height, int64_t{d.Top} + d.Height);
    if (right - left >= kMinWidth && bottom - top >= kMinHeight) return true;
  }
  return false;
}

void TVizoForm::BringIntoView() {
  platform::Platform& system = TheApplication().Platform();
  if (CanBeReached({Left(), Top(), Width(), Height()}, system.Displays())) return;
  // The default place, counted from the primary display's corner.
  const platform::WindowRect primary = system.PrimaryDisplay();
  SetBounds(Saturate32(int64_t{primary.Left} + 100), Saturate32(int64_t{primary.Top} + 100), Width(), Height());
}

}  // namespace vizo::ui
