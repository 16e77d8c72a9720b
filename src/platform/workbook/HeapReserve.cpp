#include "HeapReserve.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace workbook {

void reserveHeap()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr std::size_t kReserve = 64u << 20;
        constexpr std::uintptr_t kHugePage = 2u << 20;
        // Large buffers come from the heap too, so that they are reused
        // rather than mapped and unmapped on every open; freed memory stays.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        mallopt(M_TOP_PAD, int(kReserve));
        // A block larger than the free top of the heap (and below the
        // mapping threshold) makes the heap grow by the reserve; the new
        // part is marked for huge pages and left free for what follows.
        const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
        // (volatile: a block that is only freed again may be left out by the compiler)
        void* volatile block = std::malloc(std::min<std::size_t>(mallinfo2().keepcost + (1 << 20), 16 << 20));
        const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
        const std::uintptr_t begin = (before + kHugePage - 1) & ~(kHugePage - 1), end = after & ~(kHugePage - 1);
        if (after != std::uintptr_t(-1) && end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
        std::free(block);
    });
#endif
}

} // namespace workbook
