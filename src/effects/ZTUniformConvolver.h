#pragma once

#include "effects/ZTRealFFT.h"

#include <cstddef>
#include <memory>
#include <vector>

/*  Convolution with an impulse cut into equal partitions of one block each, without latency:
    every call's output is the exact convolution of everything heard so far, whatever the
    call's length.

    The input runs through a window of two blocks whose spectra are kept, one per finished
    block, for as many blocks as the impulse has partitions. The older partitions' share of the
    current block is summed once, when a block begins; each call then only transforms the
    window as far as it is filled, adds the newest partition's share and transforms back
    (overlap-save: the window's second half is free of wrap-around).

    Construction plans the transforms and allocates: off the audio thread. process and reset
    allocate nothing.
*/
class ZTUniformConvolver
{
public:
    ZTUniformConvolver (std::size_t blockSize, const float* impulse, std::size_t impulseLength);

    /** Writes the convolution of the next numSamples input samples into output (which may be
        the input). */
    void process (const float* input, float* output, std::size_t numSamples) noexcept;

    /** Forgets every input heard so far. */
    void reset() noexcept;

    using Complex = ZTRealFFT::Complex;

    /** Spectra kept as separate real and imaginary parts, which vectorise well. */
    struct SplitSpectra
    {
        std::vector<float> re, im;
        std::size_t numBins = 0;

        SplitSpectra (std::size_t count, std::size_t bins)
            : re (count * bins), im (count * bins), numBins (bins)
        {
        }
        float* real (std::size_t index) noexcept { return re.data() + index * numBins; }
        float* imag (std::size_t index) noexcept { return im.data() + index * numBins; }
        const float* real (std::size_t index) const noexcept { return re.data() + index * numBins; }
        const float* imag (std::size_t index) const noexcept { return im.data() + index * numBins; }
        std::size_t count() const noexcept { return numBins > 0 ? re.size() / numBins : 0; }
        void clear() noexcept;
        void store (std::size_t index, const Complex* spectrum) noexcept;
    };

    /** The impulse's partitions for a block size, as spectra. They never change once made, so
        any number of convolvers of the same impulse may share them. Builder thread. */
    static std::shared_ptr<const SplitSpectra> makePartitions (std::size_t blockSize, const float* impulse,
                                                               std::size_t impulseLength);

    /** A convolver over partitions made for the same block size. */
    ZTUniformConvolver (std::size_t blockSize, std::shared_ptr<const SplitSpectra> partitions);

    const std::shared_ptr<const SplitSpectra>& getPartitions() const noexcept { return partitions; }

    std::size_t getBlockSize() const noexcept { return blockSize; }
    std::size_t getNumPartitions() const noexcept { return numPartitions; }

    /** For a caller that convolves whole blocks and wants the bulk of the work in slices: the
        convolution of one whole block (process must stand at a block's start), leaving the
        older partitions' share of the next block to sumOlderPartitions. */
    void processBlockLeavingOlderPartitions (const float* input, float* output) noexcept;

    /** Adds up to `count` more older partitions' share of the current block; tells whether
        they are all in. The next block may be processed only once they are. */
    bool sumOlderPartitions (std::size_t count) noexcept;

private:
    void processWithinBlock (const float* input, float* output, std::size_t numSamples) noexcept;
    void finishBlock (bool sumNow) noexcept;

    const std::size_t blockSize;
    ZTRealFFT fft;
    const std::size_t numBins;
    std::size_t numPartitions = 0;

    std::shared_ptr<const SplitSpectra> partitions; // partition p's spectrum, scaled for the inverse
    SplitSpectra inputSpectra; // ring: the spectrum partition p meets is at (current + p)
    SplitSpectra olderSum;     // partitions 1 .. n - 1 over the current block
    std::vector<float> window; // the previous block, then the current one as far as filled
    std::size_t current = 0;
    std::size_t filled = 0;
    std::size_t nextOlderPartition = 1; // the older partitions below it are in olderSum
    bool sumOlderAtBlockEnd = true;
};
