// Stack blur of a background-sized ARGB image (1,200 x 800), in ns per pixel, against a
// separable box blur of the same radius timed in alternating rounds of the same program: the box
// blur is the least a blur of that reach costs (one add and one subtract per channel and pass).
#include "ui/ZTStackBlur.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace
{
constexpr int width = 1200;
constexpr int height = 800;
constexpr int radius = ZTStackBlur::radius;

juce::Image makeImage()
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Random random (42);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            auto* p = pixels.getPixelPointer (x, y);
            const auto alpha = (std::uint8_t) random.nextInt (256);
            for (int c = 0; c < 3; ++c)
                p[c] = (std::uint8_t) random.nextInt (alpha + 1);
            p[3] = alpha;
        }
    return image;
}

/** One running-sum pass of a box of 2r + 1 pixels over a line, ends repeated, in place through a
    copy of the line. */
void boxBlurLine (std::uint8_t* line, int count, int step, std::vector<std::uint8_t>& copy)
{
    constexpr int window = 2 * radius + 1;
    constexpr std::uint32_t multiplier = (1u << 22) / window + 1;
    copy.resize ((size_t) count * 4);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            copy[(size_t) (i * 4 + c)] = line[i * step + c];

    const auto at = [&copy, count] (int i, int c)
    { return (std::uint32_t) copy[(size_t) ((i < 0 ? 0 : (i >= count ? count - 1 : i)) * 4 + c)]; };

    std::uint32_t sum[4] {};
    for (int c = 0; c < 4; ++c)
        for (int k = -radius; k <= radius; ++k)
            sum[c] += at (k, c);

    for (int x = 0; x < count; ++x)
        for (int c = 0; c < 4; ++c)
        {
            line[x * step + c] = (std::uint8_t) ((sum[c] * multiplier) >> 22);
            sum[c] += at (x + radius + 1, c) - at (x - radius, c);
        }
}

void boxBlur (juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    std::vector<std::uint8_t> copy;
    for (int y = 0; y < pixels.height; ++y)
        boxBlurLine (pixels.getLinePointer (y), pixels.width, pixels.pixelStride, copy);
    for (int x = 0; x < pixels.width; ++x)
        boxBlurLine (pixels.getPixelPointer (x, 0), pixels.height, pixels.lineStride, copy);
}

template <typename Blur>
double secondsFor (juce::Image& image, Blur&& blur)
{
    const auto start = std::chrono::steady_clock::now();
    blur (image);
    benchmark::ClobberMemory();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void stackBlurARGB (benchmark::State& state)
{
    auto image = makeImage();
    for (auto _ : state)
    {
        ZTStackBlur::stackBlurImage (image);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * width * height);
}

void boxBlurARGB (benchmark::State& state)
{
    auto image = makeImage();
    for (auto _ : state)
        boxBlur (image);
    state.SetItemsProcessed (state.iterations() * width * height);
}

/** Both blurs in alternating rounds; the best round of each, so load on the machine cancels out
    of the ratio. */
void stackAgainstBox (benchmark::State& state)
{
    auto stackImage = makeImage();
    auto boxImage = makeImage();
    double bestStack = 1.0e9, bestBox = 1.0e9;
    for (auto _ : state)
    {
        bestStack = std::min (bestStack, secondsFor (stackImage, [] (juce::Image& i) { ZTStackBlur::stackBlurImage (i); }));
        bestBox = std::min (bestBox, secondsFor (boxImage, [] (juce::Image& i) { boxBlur (i); }));
    }
    const auto pixels = (double) width * height;
    state.counters["stack_ns_per_pixel"] = bestStack * 1.0e9 / pixels;
    state.counters["box_ns_per_pixel"] = bestBox * 1.0e9 / pixels;
    state.counters["stack_to_box"] = bestStack / bestBox;
}
} // namespace

BENCHMARK (stackBlurARGB)->Unit (benchmark::kMillisecond);
BENCHMARK (boxBlurARGB)->Unit (benchmark::kMillisecond);
BENCHMARK (stackAgainstBox)->Unit (benchmark::kMillisecond)->Iterations (30);

BENCHMARK_MAIN();
