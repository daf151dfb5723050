// The cost of one frequency readout: band, 18-digit form, rounding and the
// label's text.
#include "qt/Readout.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace {

// Values from every band, halves and carries among them, so that no single
// path is measured alone.
constexpr std::array<std::int32_t, 16> kValues{
    1, 999, 1000, 1500, 12345, 999999, 1000000, 1058500,
    1234500, 1234567, 1999999, 8000000, 0, -5, 2147483647, 4567891,
};

void BM_FrequencyReadout(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        QString text = FrequencyReadout(kValues[i], QLatin1Char('.'));
        benchmark::DoNotOptimize(text);
        i = (i + 1) % kValues.size();
    }
}
BENCHMARK(BM_FrequencyReadout);

// The number alone, without the QString around it.
void BM_FormatReadoutNumber(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        std::string text = FormatReadoutNumber(ChooseReadoutBand(kValues[i]).Quotient);
        benchmark::DoNotOptimize(text);
        i = (i + 1) % kValues.size();
    }
}
BENCHMARK(BM_FormatReadoutNumber);

} // namespace

BENCHMARK_MAIN();
