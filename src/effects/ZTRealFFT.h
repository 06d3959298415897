#pragma once

#include <complex>
#include <cstddef>

/*  A single-precision real FFT of one power-of-two length over FFTW, with its own aligned
    buffers. The plans are made in the constructor, which may take a while and allocates:
    construct off the audio thread. forward and inverse then allocate nothing and may run on
    any thread (FFTW's execute is thread-safe; only planning is not, so every plan is made and
    destroyed under one process-wide lock).

    The spectrum holds the bins 0 .. size / 2; the inverse transform is unscaled (a forward and
    an inverse transform multiply the signal by size).
*/
class ZTRealFFT
{
public:
    using Complex = std::complex<float>;

    explicit ZTRealFFT (std::size_t size);
    ~ZTRealFFT();

    ZTRealFFT (const ZTRealFFT&) = delete;
    ZTRealFFT& operator= (const ZTRealFFT&) = delete;

    std::size_t getSize() const noexcept { return size; }
    std::size_t getNumBins() const noexcept { return size / 2 + 1; }

    /** The time-domain buffer: forward reads it, inverse writes it. */
    float* getSignal() noexcept { return signal; }
    /** The spectrum buffer: forward writes it, inverse reads it (and may overwrite it). */
    Complex* getSpectrum() noexcept { return spectrum; }

    void forward() noexcept;
    void inverse() noexcept;

private:
    std::size_t size;
    float* signal = nullptr;
    Complex* spectrum = nullptr;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
