#include "effects/ZTRealFFT.h"

#include <fftw3.h>

#include <mutex>
#include <stdexcept>

namespace
{
// FFTW's planner keeps global state: plans must never be made or destroyed on two threads at
// once, whichever object makes them.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

fftwf_complex* asFftw (ZTRealFFT::Complex* spectrum) noexcept
{
    return reinterpret_cast<fftwf_complex*> (spectrum);
}
} // namespace

ZTRealFFT::ZTRealFFT (std::size_t sizeToUse) : size (sizeToUse)
{
    if (size < 2 || (size & (size - 1)) != 0)
        throw std::invalid_argument ("an FFT length must be a power of two of at least 2");

    const std::lock_guard<std::mutex> guard (plannerLock());
    signal = fftwf_alloc_real (size);
    spectrum = reinterpret_cast<Complex*> (fftwf_alloc_complex (getNumBins()));

    // The plans are measured once per length: FFTW keeps what it learnt (its wisdom), so every
    // later plan of the same length is made at once.
    const auto flags = FFTW_MEASURE | FFTW_DESTROY_INPUT;
    forwardPlan = fftwf_plan_dft_r2c_1d ((int) size, signal, asFftw (spectrum), flags);
    inversePlan = fftwf_plan_dft_c2r_1d ((int) size, asFftw (spectrum), signal, flags);

    for (std::size_t i = 0; i < size; ++i)
        signal[i] = 0.0f;
    for (std::size_t i = 0; i < getNumBins(); ++i)
        spectrum[i] = {};
}

ZTRealFFT::~ZTRealFFT()
{
    const std::lock_guard<std::mutex> guard (plannerLock());
    fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
    fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
    fftwf_free (signal);
    fftwf_free (spectrum);
}

void ZTRealFFT::forward() noexcept
{
    fftwf_execute (static_cast<fftwf_plan> (forwardPlan));
}

void ZTRealFFT::inverse() noexcept
{
    fftwf_execute (static_cast<fftwf_plan> (inversePlan));
}
