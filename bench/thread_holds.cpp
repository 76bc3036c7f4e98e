// How long this machine holds a thread off the CPU when nothing of the program runs: a few threads that only sleep a
// millisecond at a time note each wake-up that came late. A reader is such a thread; what the machine does to these,
// it does to a reader, and a chip's buffer holds only so long (1 KiB: 27 ms of a CAN bus at 2,000 frames a second).
// It also tells a hold of one thread (its processor taken away) from a hold of all at once.
//
//   bench_thread_holds [seconds]     (default 20)

#include "BenchTable.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Hold {
  double fromMs;
  double ms;
};

constexpr int kThreads = 4;
constexpr double kLateMs = 20;  // a wake-up this late is a hold, not the timer's own slack

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  std::vector<std::vector<Hold>> holds(kThreads);
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k) {
    threads.emplace_back([&, k] {
      auto last = Clock::now();
      while (last < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto now = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - last).count();
        if (ms > kLateMs) holds[k].push_back({std::chrono::duration<double, std::milli>(last - start).count(), ms});
        last = now;
      }
    });
  }
  for (std::thread& t : threads) t.join();

  std::vector<double> all;
  int together = 0;  // holds of the first thread that every other thread met too
  for (int k = 0; k < kThreads; ++k) {
    for (const Hold& h : holds[k]) all.push_back(h.ms);
  }
  for (const Hold& h : holds[0]) {
    int others = 0;
    for (int k = 1; k < kThreads; ++k) {
      others += std::any_of(holds[k].begin(), holds[k].end(),
                            [&](const Hold& o) { return o.fromMs < h.fromMs + h.ms && h.fromMs < o.fromMs + o.ms; });
    }
    together += others == kThreads - 1;
  }
  std::sort(all.rbegin(), all.rend());
  const double perSecond = static_cast<double>(all.size()) / kThreads / seconds;
  const double longest = all.empty() ? 0 : all.front();
  std::printf("%d threads sleeping 1 ms for %d s: %zu wake-ups over %.0f ms late (%.2f a second a thread), longest "
              "%.1f ms; of the first thread's %zu, %d held every thread at once\n",
              kThreads, seconds, all.size(), kLateMs, perSecond, longest, holds[0].size(), together);
  std::printf("longest:");
  for (size_t i = 0; i < std::min<size_t>(8, all.size()); ++i) std::printf(" %.1f", all[i]);
  std::printf(" ms\n");
  qv::bench::tableRow("thread held off, nothing running",
                      qv::bench::fixed(perSecond, 2) + " /s over " + qv::bench::fixed(kLateMs, 0) + " ms", "-", "-",
                      "-", "longest " + qv::bench::fixed(longest, 1) + " ms");
  return 0;
}
