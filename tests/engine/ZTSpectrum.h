#pragma once

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

/*  The amplitude spectrum of a test signal: four-term Blackman-Harris window (side lobes below
    -92 dB), zero-padded four times so that a line is read within an eighth of a bin, scaled so
    that a sine of amplitude A reads A at its frequency. */
class ZTSpectrum
{
public:
    static constexpr int padding = 4;

    ZTSpectrum (const std::vector<float>& signal, double rate) : sampleRate (rate)
    {
        const int n = (int) signal.size();
        size = n * padding;
        std::vector<float> input ((size_t) size, 0.0f);
        std::vector<fftwf_complex> output ((size_t) size / 2 + 1);

        double windowSum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double x = 2.0 * M_PI * i / (n - 1);
            const double w = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
            input[(size_t) i] = (float) (signal[(size_t) i] * w);
            windowSum += w;
        }

        auto plan = fftwf_plan_dft_r2c_1d (size, input.data(), output.data(), FFTW_ESTIMATE);
        fftwf_execute (plan);
        fftwf_destroy_plan (plan);

        magnitude.resize (output.size());
        for (size_t k = 0; k < output.size(); ++k)
            magnitude[k] = 2.0 * std::hypot ((double) output[k][0], (double) output[k][1]) / windowSum;

        signalBinHz = rate / n;
    }

    double binHz() const { return sampleRate / size; }

    /** Width of one bin of the unpadded signal; a line's main lobe spans four of them each side. */
    double resolutionHz() const { return signalBinHz; }

    /** The amplitude of the strongest line within `halfWidthHz` of a frequency, its top found
        by a parabola through the log magnitudes of the three bins around it. */
    double amplitudeAt (double hz, double halfWidthHz = -1.0) const
    {
        const auto [lo, hi] = binRange (hz, halfWidthHz < 0 ? signalBinHz : halfWidthHz);
        int top = lo;
        for (int k = lo; k <= hi; ++k)
            if (magnitude[(size_t) k] > magnitude[(size_t) top])
                top = k;

        if (top <= lo || top >= hi)
            return magnitude[(size_t) top];

        const double a = std::log (magnitude[(size_t) top - 1] + 1e-30);
        const double b = std::log (magnitude[(size_t) top] + 1e-30);
        const double c = std::log (magnitude[(size_t) top + 1] + 1e-30);
        const double curvature = a - 2 * b + c;
        if (curvature >= 0.0)
            return magnitude[(size_t) top];
        const double offset = 0.5 * (a - c) / curvature;
        return std::exp (b - 0.25 * (a - c) * offset);
    }

    /** The frequency of the strongest line within `searchHz` of a guess, refined by a parabola
        through the log magnitudes of the three bins at the top. */
    double peakFrequency (double guessHz, double searchHz) const
    {
        const auto [lo, hi] = binRange (guessHz, searchHz);
        int top = lo;
        for (int k = lo; k <= hi; ++k)
            if (magnitude[(size_t) k] > magnitude[(size_t) top])
                top = k;

        if (top <= 0 || top + 1 >= (int) magnitude.size())
            return top * binHz();

        const double a = std::log (magnitude[(size_t) top - 1] + 1e-30);
        const double b = std::log (magnitude[(size_t) top] + 1e-30);
        const double c = std::log (magnitude[(size_t) top + 1] + 1e-30);
        const double offset = 0.5 * (a - c) / (a - 2 * b + c);
        return (top + offset) * binHz();
    }

    /** The largest amplitude of any bin whose frequency `isExpected` does not claim. */
    double largestOther (const std::function<bool (double hz)>& isExpected, double fromHz = 0.0) const
    {
        double best = 0.0;
        for (size_t k = (size_t) std::max (0.0, fromHz / binHz()); k < magnitude.size(); ++k)
            if (! isExpected ((double) k * binHz()))
                best = std::max (best, magnitude[k]);
        return best;
    }

    static double dB (double amplitude) { return 20.0 * std::log10 (amplitude + 1e-30); }

private:
    std::pair<int, int> binRange (double hz, double halfWidthHz) const
    {
        const int last = (int) magnitude.size() - 1;
        const int lo = std::clamp ((int) std::floor ((hz - halfWidthHz) / binHz()), 0, last);
        const int hi = std::clamp ((int) std::ceil ((hz + halfWidthHz) / binHz()), 0, last);
        return { lo, hi };
    }

    double sampleRate;
    int size = 0;
    double signalBinHz = 1.0;
    std::vector<double> magnitude;
};

/** n samples of an oscillator at a fixed frequency, the way a player pulls them. */
template <typename Oscillator>
std::vector<float> renderOscillator (Oscillator& oscillator, float frequency, float sampleRate, int n)
{
    std::vector<float> out ((size_t) n);
    for (auto& s : out)
    {
        oscillator.setFrequency (frequency, sampleRate);
        s = oscillator.getNextSample();
    }
    return out;
}

inline double centsBetween (double measured, double expected)
{
    return 1200.0 * std::log2 (measured / expected);
}
