#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

// Runs `body` once per benchmark iteration, timed with the steady clock and
// reported as the iteration's manual time (the benchmark uses
// UseManualTime); gives the mean seconds per iteration, which the benchmarks
// keep to print their ratio to the outside anchor. `prepare` runs before
// each `body`, outside the timing.
template <class Prepare, class Body>
double TimeIterations(benchmark::State& state, Prepare&& prepare, Body&& body)
{
    double total = 0;
    for (auto _ : state) {
        prepare();
        const auto begin = std::chrono::steady_clock::now();
        body();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(s);
        total += s;
    }
    return state.iterations() > 0 ? total / double(state.iterations()) : 0;
}

template <class Body>
double TimeIterations(benchmark::State& state, Body&& body)
{
    return TimeIterations(state, [] {}, body);
}
