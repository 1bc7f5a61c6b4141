// A small radix-2 FFT for the analysis code: short transforms, many times, on the worker thread.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace ensemble {

/** A complex forward FFT of one power-of-two size. The tables are built once; transforms then
    run in place without allocating. */
class Fft {
public:
    explicit Fft(size_t size);

    size_t size() const { return size_; }

    /** In place, unnormalised: X[k] = sum x[n] e^(-2 pi i k n / N). `data` holds size() values. */
    void forward(std::complex<double>* data) const;

private:
    size_t size_;
    std::vector<size_t> bitReversed_;
    std::vector<std::complex<double>> twiddles_;
};

/** The smallest power of two that is at least `n` (and at least 1). */
size_t nextPowerOfTwo(size_t n);

} // namespace ensemble
