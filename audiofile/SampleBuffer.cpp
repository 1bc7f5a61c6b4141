#include "SampleBuffer.hpp"

#include "SystemFiles.hpp"

namespace ensemble {

namespace {

// Below this the list comes from the heap's own pages and a few faults do not matter.
constexpr uint64_t kLargeList = uint64_t(8) << 20;

} // namespace

SampleBuffer::SampleBuffer(uint32_t rate, uint64_t frames) {
    audio_.rate = rate;
    audio_.samples.reserve(2 * frames);
    const uint64_t bytes = audio_.samples.capacity() * sizeof(float);
    if (bytes >= kLargeList)
        adviseHugePages(audio_.samples.data(), bytes);
}

void populatePages(void* begin, uint64_t bytes) {
    populatePagesForWriting(begin, bytes);
}

float* SampleBuffer::append(uint64_t frames) {
    const size_t start = audio_.samples.size();
    audio_.samples.resize(start + 2 * frames);
    return audio_.samples.data() + start;
}

} // namespace ensemble
