/*
 * Computes an unscaled complex FFT in place, for power-of-two sizes. The constructor builds the
 * index and twiddle tables once. Each forward call only reads them, first reordering the data,
 * then merging transforms of doubling length.
 */
#include "Fft.hpp"

#include <cmath>
#include <utility>

namespace ensemble {

size_t nextPowerOfTwo(size_t n) {
    size_t size = 1;
    while (size < n)
        size <<= 1;
    return size;
}

Fft::Fft(size_t size) : size_(size), bitReversed_(size), twiddles_(size / 2) {
    size_t bits = 0;
    while ((size_t{1} << bits) < size)
        ++bits;
    for (size_t i = 0; i < size; ++i) {
        size_t reversed = 0;
        // With size 8, index 3 (011) becomes 6 (110).
        for (size_t b = 0; b < bits; ++b)
            reversed |= ((i >> b) & 1) << (bits - 1 - b);
        bitReversed_[i] = reversed;
    }
    const double step = -2.0 * 3.14159265358979323846 / static_cast<double>(size);
    for (size_t k = 0; k < size / 2; ++k)
        twiddles_[k] = std::polar(1.0, step * static_cast<double>(k));
}

void Fft::forward(std::complex<double>* data) const {
    // Reversal is its own inverse, so i < bitReversed_[i] swaps each pair once; a second swap
    // would undo it.
    for (size_t i = 0; i < size_; ++i)
        if (i < bitReversed_[i])
            std::swap(data[i], data[bitReversed_[i]]);
    for (size_t half = 1; half < size_; half <<= 1) {
        // Shorter stages step through the full-size table: size 8 with half 2 uses entries 0 and
        // 2.
        const size_t stride = size_ / (2 * half);
        for (size_t start = 0; start < size_; start += 2 * half) {
            for (size_t k = 0; k < half; ++k) {
                // Written out: the library's complex product checks for infinities, which
                // costs more than the butterfly itself.
                const std::complex<double> w = twiddles_[k * stride];
                const std::complex<double> x = data[start + k + half];
                const std::complex<double> odd(w.real() * x.real() - w.imag() * x.imag(),
                                               w.real() * x.imag() + w.imag() * x.real());
                // Written first, because the next line overwrites data[start + k].
                data[start + k + half] = data[start + k] - odd;
                data[start + k] += odd;
            }
        }
    }
}

} // namespace ensemble
