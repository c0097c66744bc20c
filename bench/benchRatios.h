// TRatioReporter: Google Benchmark's console output, then one line per pair
// of benchmarks with the ratio of their times in this run (the median when
// a benchmark repeats, else its one run), wall and CPU. A figure of ours
// means something only beside its reference measured in the same run on the
// same machine. Names are function names, with "/args" where a benchmark
// takes arguments ("BM_DetailPage/1").
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

struct TRatioPair {
  std::string Ours;
  std::string Reference;
};

class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so logs stay plain text.
  explicit TRatioReporter(std::vector<TRatioPair> aPairs)
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular), zPairs(std::move(aPairs)) {}

  void ReportRuns(const std::vector<Run>& aRuns) override {
    ConsoleReporter::ReportRuns(aRuns);
    for (const Run& run : aRuns) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      TTimes& times = zTimes[name];
      if (times.FromMedian && !median) continue;
      // In microseconds, whatever unit each benchmark prints in.
      const double toMicro = 1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      times = {run.GetAdjustedRealTime() * toMicro, run.GetAdjustedCPUTime() * toMicro, median};
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const TRatioPair& pair : zPairs) {
      const auto ours = zTimes.find(pair.Ours);
      const auto ref = zTimes.find(pair.Reference);
      if (ours == zTimes.end() || ref == zTimes.end()) continue;  // filtered out
      const TTimes& o = ours->second;
      const TTimes& r = ref->second;
      std::cout << "ratio " << pair.Ours << " / " << pair.Reference << ": wall " << o.Real << " / "
                << r.Real << " us = " << o.Real / r.Real << ", CPU " << o.CPU
                << " / " << r.CPU << " us = " << o.CPU / r.CPU << "\n";
    }
  }

 private:
  struct TTimes {
    double Real = 0;
    double CPU = 0;
    bool FromMedian = false;
  };
  std::vector<TRatioPair> zPairs;
  std::map<std::string, TTimes> zTimes;
};
