// What differs between the Google Benchmark releases we build with, in one place.
#pragma once

#include <benchmark/benchmark.h>

// Whether a run ended in an error or was skipped: 1.7 reports it as
// error_occurred, 1.8 and later as a skipped state.
template <class Run>
bool run_failed(const Run &run) {
    if constexpr (requires { run.error_occurred; })
        return run.error_occurred;
    else
        return static_cast<int>(run.skipped) != 0;
}
