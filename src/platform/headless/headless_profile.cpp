// Headless settings store: Platform::ReadProfileString and WriteProfileString.
#include "platform/headless/Headless.h"

namespace vizo::platform {

std::optional<std::string> HeadlessPlatform::ReadProfileString(const std::string&, const std::string&,
                                                               const std::string&) {
  return std::nullopt;
}

bool HeadlessPlatform::WriteProfileString(const std::string&, const std::string&, const std::string&,
                                          const std::string&) {
  return false;
}

}  // namespace vizo::platform
