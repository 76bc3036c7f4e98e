// A busy bus over the libftdi backend and the emulated FT232H: the CAN monitoring loop of the whole program (no
// display) while the pack's broadcasts fill the bus at 2,000 frames a second, first on the machine as it is, then
// with every core busy. The chip holds 1 KiB towards the host, 27 ms of such a bus, so any
// stretch in which the program asks the chip for nothing longer than that loses frames. Each run gives the frames
// the pack sent, the frames the chip lost to its full buffer, the frames the program's reads handed on, and the
// longest stretch in which the chip held bytes and no IN transfer was asked.
//
//   bench_chip_busy_bus [seconds per run] [runs per phase] [idle|loaded]     (default 20, 3, both phases)

#include "BenchTable.h"
#include "HeadlessRun.h"
#include "app/ServiceTool.h"
#include "link/Link.h"
#include "platform/Backends.h"
#include "sim/CanPack.h"
#include "sim/SimSetups.h"
#include "usbchip/EmulatedFt232h.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qv;

constexpr int kFramesPerSecond = 2000;
constexpr int kCanFrameBytes = 19;

class CountingSink : public link::CanFrameSink {
 public:
  explicit CountingSink(link::CanFrameSink* next) : next_(next) {}
  void DispatchCanFrame(uint8_t flag, uint32_t id, const uint8_t data[8], uint8_t length) override {
    frames.fetch_add(1, std::memory_order_relaxed);
    if (next_ != nullptr) next_->DispatchCanFrame(flag, id, data, length);
  }
  void CanFramesLost() override {
    losses.fetch_add(1, std::memory_order_relaxed);
    if (next_ != nullptr) next_->CanFramesLost();
  }
  void CanRequestGoingOut() override {
    if (next_ != nullptr) next_->CanRequestGoingOut();
  }
  std::atomic<int64_t> frames{0}, losses{0};

 private:
  link::CanFrameSink* next_;
};

struct Result {
  bool found = false;
  int64_t sent = 0;
  int64_t lostInChip = 0;
  int64_t taken = 0;
  int64_t lossNotices = 0;
  int longestUndrainedMs = 0;
};

Result run(int seconds) {
  std::unique_ptr<sim::SimDriver> simDriver = sim::makeSimDriver("can");
  const std::shared_ptr<sim::SimAdapter> serial = simDriver->adapters().at(0);
  auto pack = std::dynamic_pointer_cast<sim::CanPack>(serial->canNode());
  test::EmulatedFt232h chip(serial);
  Result r;
  app::ServiceTool tool(platform::makeLibftdiDriver());
  bench::firstUse(tool, link::kProtocolCan);
  link::CanFrameSink* const dispatcher = tool.link.canFrameSink();
  CountingSink sink(dispatcher);
  tool.link.setCanFrameSink(&sink);
  r.found = bench::run(tool, " CAN Mode ");
  if (r.found) {
    bench::pumpFor([] { return false; }, 1000);  // past detection and the first cycles
    sim::CanPackFaults faults;
    faults.busyBus = true;
    pack->setFaults(faults);
    pack->setBroadcastPeriod(4000 / kFramesPerSecond);  // four broadcasts a round
    bench::pumpFor([] { return false; }, 300);
    const int64_t sent0 = pack->framesSent();
    const int overruns0 = chip.seen().overruns;
    const int64_t taken0 = sink.frames.load();
    const int64_t notices0 = sink.losses.load();
    bench::pumpFor([] { return false; }, 1000LL * seconds);
    // The bus goes quiet and the program takes what is still on its way before the books close.
    pack->setBroadcastPeriod(0);
    bench::pumpFor([] { return false; }, 1000);
    r.sent = pack->framesSent() - sent0;
    r.lostInChip = (chip.seen().overruns - overruns0) / kCanFrameBytes;
    r.taken = sink.frames.load() - taken0;
    r.lossNotices = sink.losses.load() - notices0;
    r.longestUndrainedMs = chip.seen().longestUndrainedMs;
  }
  bench::stop(tool);
  tool.link.setCanFrameSink(dispatcher);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string only = argc > 3 ? argv[3] : "";
  std::printf("%-7s %4s %9s %12s %9s %13s %16s\n", "phase", "run", "sent", "lost in chip", "taken", "loss notices",
              "longest undrained");
  bool none = true;
  for (const bool loaded : {false, true}) {
    if (!only.empty() && only != (loaded ? "loaded" : "idle")) continue;
    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    if (loaded) {
      for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i) {
        load.emplace_back([&stop] {
          volatile uint64_t spin = 0;
          while (!stop.load(std::memory_order_relaxed)) spin = spin + 1;
        });
      }
    }
    int64_t lost = 0, sent = 0;
    int longest = 0;
    for (int i = 0; i < runs; ++i) {
      const Result r = run(seconds);
      if (!r.found) {
        std::printf("%-7s %4d CAN Mode not found\n", loaded ? "loaded" : "idle", i + 1);
        none = false;
        continue;
      }
      std::printf("%-7s %4d %9lld %12lld %9lld %13lld %13d ms\n", loaded ? "loaded" : "idle", i + 1,
                  static_cast<long long>(r.sent), static_cast<long long>(r.lostInChip), static_cast<long long>(r.taken),
                  static_cast<long long>(r.lossNotices), r.longestUndrainedMs);
      std::fflush(stdout);
      lost += r.lostInChip;
      sent += r.sent;
      longest = std::max(longest, r.longestUndrainedMs);
    }
    stop = true;
    for (std::thread& t : load) t.join();
    bench::tableRow(std::string("busy bus over the FT232H, ") + (loaded ? "loaded" : "idle"),
                    std::to_string(lost) + " of " + std::to_string(sent) + " frames lost", "-", "-", "0 lost",
                    "longest undrained " + std::to_string(longest) + " ms");
    none = none && lost == 0;
  }
  return none ? 0 : 1;
}
