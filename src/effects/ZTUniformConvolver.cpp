#include "effects/ZTUniformConvolver.h"

#include <algorithm>

namespace
{
// acc += a x b over n complex values, written on the floats so that the compiler vectorises it.
void multiplyAccumulate (const std::complex<float>* a, const std::complex<float>* b,
                         std::complex<float>* acc, std::size_t n) noexcept
{
    auto* x = reinterpret_cast<const float*> (a);
    auto* y = reinterpret_cast<const float*> (b);
    auto* sum = reinterpret_cast<float*> (acc);

    for (std::size_t i = 0; i < 2 * n; i += 2)
    {
        const auto re = x[i] * y[i] - x[i + 1] * y[i + 1];
        const auto im = x[i] * y[i + 1] + x[i + 1] * y[i];
        sum[i] += re;
        sum[i + 1] += im;
    }
}
} // namespace

ZTUniformConvolver::ZTUniformConvolver (std::size_t blockSizeToUse, const float* impulse,
                                        std::size_t impulseLength)
    : blockSize (std::max<std::size_t> (1, blockSizeToUse)),
      fft (2 * blockSize),
      numBins (fft.getNumBins()),
      numPartitions ((impulseLength + blockSize - 1) / blockSize),
      partitions (numPartitions * numBins),
      inputSpectra (numPartitions * numBins),
      olderSum (numBins),
      window (2 * blockSize)
{
    // The inverse transform is unscaled: the partitions carry its 1 / N.
    const auto scale = 1.0f / (float) fft.getSize();

    for (std::size_t p = 0; p < numPartitions; ++p)
    {
        auto* signal = fft.getSignal();
        std::fill (signal, signal + fft.getSize(), 0.0f);
        const auto start = p * blockSize;
        const auto length = std::min (blockSize, impulseLength - start);

        for (std::size_t i = 0; i < length; ++i)
            signal[i] = impulse[start + i] * scale;

        fft.forward();
        std::copy (fft.getSpectrum(), fft.getSpectrum() + numBins, partition (p));
    }
}

void ZTUniformConvolver::reset() noexcept
{
    std::fill (inputSpectra.begin(), inputSpectra.end(), Complex {});
    std::fill (olderSum.begin(), olderSum.end(), Complex {});
    std::fill (window.begin(), window.end(), 0.0f);
    current = 0;
    filled = 0;
}

void ZTUniformConvolver::process (const float* input, float* output, std::size_t numSamples) noexcept
{
    if (numPartitions == 0)
    {
        std::fill (output, output + numSamples, 0.0f);
        return;
    }

    while (numSamples > 0)
    {
        const auto piece = std::min (numSamples, blockSize - filled);
        processWithinBlock (input, output, piece);
        input += piece;
        output += piece;
        numSamples -= piece;
    }
}

void ZTUniformConvolver::processWithinBlock (const float* input, float* output,
                                             std::size_t numSamples) noexcept
{
    auto* newestHalf = window.data() + blockSize + filled;
    std::copy (input, input + numSamples, newestHalf);

    std::copy (window.begin(), window.end(), fft.getSignal());
    fft.forward();
    std::copy (fft.getSpectrum(), fft.getSpectrum() + numBins, history (current));

    std::copy (olderSum.begin(), olderSum.end(), fft.getSpectrum());
    multiplyAccumulate (partition (0), history (current), fft.getSpectrum(), numBins);
    fft.inverse();

    const auto* result = fft.getSignal() + blockSize + filled;
    std::copy (result, result + numSamples, output);

    filled += numSamples;

    if (filled == blockSize)
        finishBlock();
}

void ZTUniformConvolver::finishBlock() noexcept
{
    std::copy (window.begin() + (std::ptrdiff_t) blockSize, window.end(), window.begin());
    std::fill (window.begin() + (std::ptrdiff_t) blockSize, window.end(), 0.0f);
    filled = 0;

    // The finished block's spectrum moves one partition further; the slot that becomes current
    // held the spectrum that has now passed the last partition.
    current = (current + numPartitions - 1) % numPartitions;
    sumOlderPartitions();
}

void ZTUniformConvolver::sumOlderPartitions() noexcept
{
    std::fill (olderSum.begin(), olderSum.end(), Complex {});

    for (std::size_t p = 1; p < numPartitions; ++p)
        multiplyAccumulate (partition (p), history ((current + p) % numPartitions), olderSum.data(),
                            numBins);
}
