// One row of the benchmark report: our time, the peer's time measured in the
// same run, and the largest ratio ours/peer that the row's bar allows.
#ifndef BENCH_BENCH_REPORT_H
#define BENCH_BENCH_REPORT_H

#include <chrono>
#include <cstdio>
#include <string>

inline void benchReport(const std::string &name, double ourSeconds, const std::string &peer,
                        double peerSeconds, double maxRatio) {
  std::printf("BENCH|%s|%.6g|%s|%.6g|%.4g\n", name.c_str(), ourSeconds, peer.c_str(), peerSeconds, maxRatio);
  std::fflush(stdout);
}

// Wall-clock seconds of the best of `repeats` runs of f.
template <class F>
double bestSeconds(int repeats, F &&f) {
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

#endif
