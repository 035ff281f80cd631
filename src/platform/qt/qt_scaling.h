// What the X server tells of the desktop's scale before Qt connects; private
// to src/platform/qt (plain C++, apart from both Qt's and Xlib's headers).
#pragma once

#include <string>
#include <string_view>

namespace vizo::platform {

struct X11ScaleHints {
  int xftDpi = 0;             // the Xft.dpi resource, 0 when not set
  std::string primaryScreen;  // the primary monitor's name, as Qt names its screen
};

// From the X server of DISPLAY; nothing when it cannot be reached.
X11ScaleHints ReadX11ScaleHints();

// A whole, positive number of dots per inch, as Qt reads QT_FONT_DPI and
// Xft.dpi; 0 for anything else.
int ParseDpi(std::string_view text);

}  // namespace vizo::platform
