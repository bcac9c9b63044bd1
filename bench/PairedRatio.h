#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

// Times `measured` and `baseline` back to back in every iteration, alternating which goes first,
// and reports the median of the per-iteration ratios as the counter "ratio". A machine whose speed
// drifts slows both halves of a pair alike, so this ratio moves far less between runs than one of
// two separately timed benchmarks. Each callable returns false to stop with an error.
template <class Measured, class Baseline>
void ReportPairedRatio(benchmark::State& state, Measured measured, Baseline baseline) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> ratios;
  for (auto _ : state) {
    const bool measuredFirst = ratios.size() % 2 == 0;
    Clock::duration measuredTime{};
    Clock::duration baselineTime{};
    for (int part = 0; part < 2; ++part) {
      const bool measuring = (part == 0) == measuredFirst;
      const Clock::time_point start = Clock::now();
      if (!(measuring ? measured() : baseline())) {
        state.SkipWithError(measuring ? "the measured work failed" : "the baseline failed");
        return;
      }
      (measuring ? measuredTime : baselineTime) = Clock::now() - start;
    }
    ratios.push_back(std::chrono::duration<double>(measuredTime) / std::chrono::duration<double>(baselineTime));
  }
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}
