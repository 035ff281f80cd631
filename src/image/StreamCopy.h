// Copies into memory that will not be read again soon (a slot of a long
// history). A plain copy first reads every destination line from memory only
// to overwrite it; the streaming copy writes around the cache instead.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vizo {

// n words from src to dst (not overlapping), with non-temporal stores where
// the processor has them; the same words as CopyWordsPlain.
void CopyWordsStreaming(uint32_t* dst, const uint32_t* src, size_t n);
// The reference: an ordinary copy.
void CopyWordsPlain(uint32_t* dst, const uint32_t* src, size_t n);

}  // namespace vizo
