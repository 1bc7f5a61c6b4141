#include "SampleBuffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace ensemble {

namespace {

// Below this the list comes from the heap's own pages and a few faults do not matter.
constexpr uint64_t kHugePageWorthwhile = uint64_t(8) << 20;

void adviseHugePages(void* begin, uint64_t bytes) {
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1);
    // Only advice: where the kernel has no huge pages to give, ordinary pages are used.
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace

void reserveFrames(Audio& audio, uint64_t frames) {
    audio.samples.reserve(2 * frames);
    const uint64_t bytes = audio.samples.capacity() * sizeof(float);
    if (bytes >= kHugePageWorthwhile)
        adviseHugePages(audio.samples.data(), bytes);
}

float* appendFrames(Audio& audio, uint64_t frames) {
    const size_t start = audio.samples.size();
    audio.samples.resize(start + 2 * frames);
    return audio.samples.data() + start;
}

} // namespace ensemble
