// A Google Benchmark reporter that keeps each benchmark's median by its
// registered name and prints nothing, so that a program can print one table
// of its own.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

struct Timing {
    double nanoseconds = 0;  // median CPU time of one iteration
    std::string failure;     // empty when every iteration succeeded
};

class MedianCollector : public benchmark::BenchmarkReporter {
public:
    std::map<std::string, Timing> timings;

    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            Timing& timing = timings[run.run_name.function_name];
            if (run.error_occurred)
                timing.failure = run.error_message;
            else if (run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median" : run.repetitions <= 1)
                timing.nanoseconds = run.GetAdjustedCPUTime();  // one repetition has no aggregates
        }
    }
};

}  // namespace bench
