// Which implementation the pixel passes run. The scalar passes are the
// reference; the others must give the same bits. The fastest one the build and
// the processor allow is chosen once, on first use.
#pragma once

namespace vizo {

enum class Kernel {
  Auto,      // the fastest available (the default)
  Scalar,    // the reference passes, pixel by pixel
  Portable,  // tables, row reuse and the lens map in plain C++
  Sse2,      // x86-64 baseline vectors
  Avx2,      // only on processors that report AVX2
  Avx512,    // AVX2 with the bilinear lens in 512-bit vectors (AVX-512 F and BW)
};

// Built in and supported by this processor. Auto and Scalar always are.
bool KernelAvailable(Kernel k);

// For tests and benchmarks: makes every later pass use k (Auto: the fastest).
// Returns false and changes nothing when k is not available.
bool ForceKernel(Kernel k);

// The kernel the passes use now; never Auto.
Kernel ActiveKernel();

const char* KernelName(Kernel k);

}  // namespace vizo
