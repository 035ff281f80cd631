#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "image/StreamCopy.h"

namespace vizo {
namespace {

// Every length around the vector widths, at every word alignment of either
// side: the same words as the plain copy, and nothing written outside.
TEST(StreamCopy, SameWordsAsPlainCopyAtEveryLengthAndAlignment) {
  constexpr uint32_t kGuard = 0xDEADBEEFu;
  std::vector<uint32_t> src(200);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i * 2654435761u);
  for (size_t n : {0, 1, 3, 4, 5, 15, 16, 17, 31, 33, 64, 67, 150}) {
    for (size_t from = 0; from < 4; ++from) {
      for (size_t to = 0; to < 4; ++to) {
        alignas(16) uint32_t fast[180], plain[180];
        std::fill(std::begin(fast), std::end(fast), kGuard);
        std::fill(std::begin(plain), std::end(plain), kGuard);
        CopyWordsStreaming(fast + 4 + to, src.data() + from, n);
        CopyWordsPlain(plain + 4 + to, src.data() + from, n);
        for (size_t i = 0; i < 180; ++i) {
          ASSERT_EQ(fast[i], plain[i]) << "n " << n << ", from +" << from << ", to +" << to << ", word " << i;
        }
        EXPECT_EQ(fast[3 + to], kGuard);
        EXPECT_EQ(fast[4 + to + n], kGuard);
        if (n > 0) {
          EXPECT_EQ(fast[4 + to + n - 1], src[from + n - 1]);
        }
      }
    }
  }
}

}  // namespace
}  // namespace vizo
