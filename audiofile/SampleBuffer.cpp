#include "SampleBuffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace ensemble {

namespace {

// Below this the list comes from the heap's own pages and a few faults do not matter.
constexpr uint64_t kLargeList = uint64_t(8) << 20;

void adviseHugePages(const void* begin, uint64_t bytes) {
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(begin);
    const uintptr_t first = (start + page - 1) & ~(page - 1);
    const uintptr_t last = (start + bytes) & ~(page - 1);
    // Only advice: where the kernel has no huge pages to give, ordinary pages are used.
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace

SampleBuffer::SampleBuffer(uint32_t rate, uint64_t frames) {
    audio_.rate = rate;
    audio_.samples.reserve(2 * frames);
    const uint64_t bytes = audio_.samples.capacity() * sizeof(float);
    if (bytes >= kLargeList)
        adviseHugePages(audio_.samples.data(), bytes);
}

void populatePages(void* begin, uint64_t bytes) {
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)bytes;
#endif
}

float* SampleBuffer::append(uint64_t frames) {
    const size_t start = audio_.samples.size();
    audio_.samples.resize(start + 2 * frames);
    return audio_.samples.data() + start;
}

} // namespace ensemble
