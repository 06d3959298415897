/*
 * Convolves a stream with an impulse by multiplying spectra block by block. makePartitions
 * prepares the impulse's spectra once; process cuts the input at block ends, and
 * processWithinBlock adds the newest partition's product to olderSum and transforms back. When a
 * block fills, finishBlock moves the ring and the window on, and sumOlderPartitions fills olderSum
 * for the next block, at once or in slices left to the caller. No block may be processed before
 * that sum is complete.
 */
#include "effects/ZTUniformConvolver.h"

#include <algorithm>

namespace
{
// (accRe, accIm) += (aRe, aIm) x (bRe, bIm) over n bins.
void multiplyAccumulate (const float* aRe, const float* aIm, const float* bRe, const float* bIm,
                         float* __restrict accRe, float* __restrict accIm, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
    {
        accRe[i] += aRe[i] * bRe[i] - aIm[i] * bIm[i];
        accIm[i] += aRe[i] * bIm[i] + aIm[i] * bRe[i];
    }
}
} // namespace

void ZTUniformConvolver::SplitSpectra::clear() noexcept
{
    std::fill (re.begin(), re.end(), 0.0f);
    std::fill (im.begin(), im.end(), 0.0f);
}

void ZTUniformConvolver::SplitSpectra::store (std::size_t index, const Complex* spectrum) noexcept
{
    auto* r = real (index);
    auto* i = imag (index);
    for (std::size_t bin = 0; bin < numBins; ++bin)
    {
        r[bin] = spectrum[bin].real();
        i[bin] = spectrum[bin].imag();
    }
}

std::shared_ptr<const ZTUniformConvolver::SplitSpectra>
    ZTUniformConvolver::makePartitions (std::size_t blockSize, const float* impulse, std::size_t impulseLength)
{
    blockSize = std::max<std::size_t> (1, blockSize);
    ZTRealFFT fft (2 * blockSize);
    // Rounds up: 1000 samples in blocks of 256 make 4 partitions, the last with 1000 - 768 = 232
    // samples and zeros after them. An empty impulse makes none.
    const auto numPartitions = (impulseLength + blockSize - 1) / blockSize;
    auto partitions = std::make_shared<SplitSpectra> (numPartitions, fft.getNumBins());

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
        partitions->store (p, fft.getSpectrum());
    }

    return partitions;
}

ZTUniformConvolver::ZTUniformConvolver (std::size_t blockSizeToUse, const float* impulse,
                                        std::size_t impulseLength)
    : ZTUniformConvolver (blockSizeToUse, makePartitions (blockSizeToUse, impulse, impulseLength))
{
}

// Members initialise in the order of their declaration: numPartitions reads sharedPartitions
// before partitions moves from it, and fft follows blockSize. Keep that order in the class.
ZTUniformConvolver::ZTUniformConvolver (std::size_t blockSizeToUse,
                                        std::shared_ptr<const SplitSpectra> sharedPartitions)
    : blockSize (std::max<std::size_t> (1, blockSizeToUse)),
      fft (2 * blockSize),
      numBins (fft.getNumBins()),
      numPartitions (sharedPartitions->count()),
      partitions (std::move (sharedPartitions)),
      inputSpectra (numPartitions, numBins),
      olderSum (1, numBins),
      window (2 * blockSize)
{
    nextOlderPartition = numPartitions; // nothing heard yet: the older sum is complete at zero
}

void ZTUniformConvolver::reset() noexcept
{
    inputSpectra.clear();
    olderSum.clear();
    std::fill (window.begin(), window.end(), 0.0f);
    current = 0;
    filled = 0;
    nextOlderPartition = numPartitions;
}

void ZTUniformConvolver::process (const float* input, float* output, std::size_t numSamples) noexcept
{
    // Partition 0 does not exist here, and the ring's modulo would divide by zero.
    if (numPartitions == 0)
    {
        std::fill (output, output + numSamples, 0.0f);
        return;
    }

    while (numSamples > 0)
    {
        // A piece ends at the block's end at the latest: with blockSize 256 and filled 200, 100
        // samples go as 56 and 44. filled is below blockSize here, since finishBlock has set a
        // full block back to 0, so the loop advances.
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

    // The whole window is transformed again on every call, with zeros where the block is not yet
    // filled; the slot at current is overwritten until the block's last call leaves its complete
    // spectrum.
    std::copy (window.begin(), window.end(), fft.getSignal());
    fft.forward();
    inputSpectra.store (current, fft.getSpectrum());

    // The newest partition's share joins the older ones' straight into the inverse's input.
    const auto* hRe = partitions->real (0);
    const auto* hIm = partitions->imag (0);
    const auto* xRe = inputSpectra.real (current);
    const auto* xIm = inputSpectra.imag (current);
    const auto* sumRe = olderSum.real (0);
    const auto* sumIm = olderSum.imag (0);
    auto* spectrum = fft.getSpectrum();

    for (std::size_t bin = 0; bin < numBins; ++bin)
        spectrum[bin] = { sumRe[bin] + hRe[bin] * xRe[bin] - hIm[bin] * xIm[bin],
                          sumIm[bin] + hRe[bin] * xIm[bin] + hIm[bin] * xRe[bin] };

    fft.inverse();

    const auto* result = fft.getSignal() + blockSize + filled;
    std::copy (result, result + numSamples, output);

    filled += numSamples;

    if (filled == blockSize)
        finishBlock (sumOlderAtBlockEnd);
}

void ZTUniformConvolver::processBlockLeavingOlderPartitions (const float* input, float* output) noexcept
{
    // Called at a block's start, with the previous block's older sum complete.
    sumOlderAtBlockEnd = false;
    // From a block's start this is a single piece, so finishBlock runs once, with the flag still
    // off.
    process (input, output, blockSize);
    sumOlderAtBlockEnd = true;
}

void ZTUniformConvolver::finishBlock (bool sumNow) noexcept
{
    std::copy (window.begin() + (std::ptrdiff_t) blockSize, window.end(), window.begin());
    // The zeros matter: a call that fills part of the next block transforms the rest of this half
    // too.
    std::fill (window.begin() + (std::ptrdiff_t) blockSize, window.end(), 0.0f);
    filled = 0;

    // The finished block's spectrum moves one partition further; the slot that becomes current
    // held the spectrum that has now passed the last partition.
    current = (current + numPartitions - 1) % numPartitions;
    olderSum.clear();
    nextOlderPartition = 1;

    if (sumNow)
        sumOlderPartitions (numPartitions);
}

bool ZTUniformConvolver::sumOlderPartitions (std::size_t count) noexcept
{
    auto* sumRe = olderSum.real (0);
    auto* sumIm = olderSum.imag (0);
    const auto end = std::min (numPartitions, nextOlderPartition + count);

    for (auto p = nextOlderPartition; p < end; ++p)
    {
        // With 4 partitions and current at 3, partition 1 meets slot 0, the block just finished,
        // and partition 3 meets slot 2, the oldest.
        const auto slot = (current + p) % numPartitions;
        multiplyAccumulate (partitions->real (p), partitions->imag (p), inputSpectra.real (slot),
                            inputSpectra.imag (slot), sumRe, sumIm, numBins);
    }

    nextOlderPartition = std::max (nextOlderPartition, end);
    // With 10 partitions and a count of 4, three calls add 1 to 4, 5 to 8 and 9; the third returns
    // true.
    return nextOlderPartition >= numPartitions;
}
