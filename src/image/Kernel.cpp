#include "image/Kernel.h"

#include <atomic>

#include "image/RowKernels.h"

namespace vizo {
namespace {

#if defined(VIZO_HAVE_AVX2)
bool CpuHasAvx2() {
  // The operating system must also save the wider registers; gcc's check
  // covers that (it reads XGETBV as well as CPUID).
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

#if defined(VIZO_HAVE_AVX512)
bool CpuHasAvx512() {
  // gcc's check also asks the operating system whether it saves the mask
  // and 512-bit registers.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}
#endif

const rows::RowKernels* TableOf(Kernel k) {
  switch (k) {
    case Kernel::Portable:
      return &rows::kPortable;
#if defined(VIZO_HAVE_SSE2)
    case Kernel::Sse2:
      return &rows::kSse2;
#endif
#if defined(VIZO_HAVE_AVX2)
    case Kernel::Avx2:
      return CpuHasAvx2() ? &rows::kAvx2 : nullptr;
#endif
#if defined(VIZO_HAVE_AVX512)
    case Kernel::Avx512:
      return CpuHasAvx512() ? &rows::kAvx512 : nullptr;
#endif
    default:
      return nullptr;
  }
}

// Decided once; CPUID is not cheap enough to ask per pass.
const rows::RowKernels* Fastest() {
  static const rows::RowKernels* const fastest = [] {
    for (Kernel k : {Kernel::Avx512, Kernel::Avx2, Kernel::Sse2, Kernel::Portable}) {
      if (const rows::RowKernels* t = TableOf(k)) return t;
    }
    return static_cast<const rows::RowKernels*>(nullptr);
  }();
  return fastest;
}

std::atomic<bool> gForced{false};
std::atomic<const rows::RowKernels*> gTable{nullptr};

}  // namespace

namespace rows {

const RowKernels* Active() {
  return gForced.load(std::memory_order_acquire) ? gTable.load(std::memory_order_acquire)
                                                  : Fastest();
}

}  // namespace rows

bool KernelAvailable(Kernel k) {
  return k == Kernel::Auto || k == Kernel::Scalar || TableOf(k) != nullptr;
}

bool ForceKernel(Kernel k) {
  if (!KernelAvailable(k)) return false;
  if (k == Kernel::Auto) {
    gForced.store(false, std::memory_order_release);
    return true;
  }
  gTable.store(TableOf(k), std::memory_order_release);
  gForced.store(true, std::memory_order_release);
  return true;
}

Kernel ActiveKernel() {
  const rows::RowKernels* t = rows::Active();
  return t ? t->kind : Kernel::Scalar;
}

const char* KernelName(Kernel k) {
  switch (k) {
    case Kernel::Auto: return "auto";
    case Kernel::Scalar: return "scalar";
    case Kernel::Portable: return "portable";
    case Kernel::Sse2: return "sse2";
    case Kernel::Avx2: return "avx2";
    case Kernel::Avx512: return "avx512";
  }
  return "?";
}

}  // namespace vizo
