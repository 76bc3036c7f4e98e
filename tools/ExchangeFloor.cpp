// The floor of the real path's exchange: what monitoring a carrier costs with nothing but the protocol, on one
// thread. It opens the same pseudo-terminal the program would (tools/PtyPack.cpp serving the simulated pack) with
// no reader thread, no queue and no window, and runs the monitoring cycle's requests with its waits: each request
// written by the link's own encoders, the cycle's sleep, the answer read straight off the terminal and checked by
// the link's own readers. The answers go to sinks that only count them. Its CPU over the measured window is the
// least a program that monitors the pack this way can spend; tools/soak.sh --cpu holds the program against it.
//
//   quvexa_exchangefloor <ur74|ur96|ur2|can> <link path> <seconds> [--warm-up SECONDS] [--stats FILE]
//                        [--server-pid PID]
// With --server-pid, the pack server is told the run starts (SIGUSR2), as the program tells it on RUN.

#include "link/AdapterFrames.h"
#include "link/CanLayer.h"
#include "link/Link.h"
#include "link/PackFrames.h"
#include "link/PackMessages.h"
#include "mainwindow/MainWindowLink.h"
#include "mainwindow/Unit1MainForm.h"
#include "mainwindow/Ur96Record.h"
#include "platform/Form.h"
#include "platform/Services.h"
#include "platform/Time.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

using namespace qv;
namespace msg = qv::link::msg;
using platform::FtHandle;
using platform::FtStatus;

// The terminal as a driver, on the caller's thread: a read polls the terminal until its count or its time-out.
class DirectTty : public platform::Driver {
 public:
  explicit DirectTty(int fd) : fd_(fd) {}
  FtStatus CreateDeviceInfoList(uint32_t* n) override {
    *n = 1;
    return platform::FT_OK;
  }
  FtStatus GetDeviceInfoList(platform::AdapterListRecord*, uint32_t* n) override {
    *n = 0;
    return platform::FT_OK;
  }
  FtStatus OpenByLocation(uint32_t, FtHandle* handle) override {
    *handle = 1;
    return platform::FT_OK;
  }
  FtStatus SetTimeouts(FtHandle, uint32_t readMs, uint32_t) override {
    readTimeoutMs_ = readMs;
    return platform::FT_OK;
  }
  FtStatus Read(FtHandle, void* buffer, uint32_t wanted, uint32_t* got) override {
    auto* out = static_cast<uint8_t*>(buffer);
    *got = 0;
    const int64_t deadline = platform::monotonicMs() + readTimeoutMs_;
    while (*got < wanted) {
      const ssize_t n = ::read(fd_, out + *got, wanted - *got);
      if (n > 0) {
        *got += static_cast<uint32_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return platform::FT_IO_ERROR;
      const int64_t left = deadline - platform::monotonicMs();
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left));
    }
    return platform::FT_OK;
  }
  FtStatus Write(FtHandle, const void* buffer, uint32_t n, uint32_t* written) override {
    const ssize_t w = ::write(fd_, buffer, n);
    if (written != nullptr) *written = w > 0 ? static_cast<uint32_t>(w) : 0;
    return w == static_cast<ssize_t>(n) ? platform::FT_OK : platform::FT_IO_ERROR;
  }
  FtStatus PurgeRx(FtHandle) override {
    return ::tcflush(fd_, TCIFLUSH) == 0 ? platform::FT_OK : platform::FT_IO_ERROR;
  }
  FtStatus GetQueueStatus(FtHandle, uint32_t* queued) override {
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0) return platform::FT_IO_ERROR;
    *queued = static_cast<uint32_t>(n);
    return platform::FT_OK;
  }
  FtStatus Close(FtHandle) override { return platform::FT_OK; }

 private:
  int fd_;
  uint32_t readTimeoutMs_ = 100;
};

struct PackCount : link::PackMessageSink {
  void DispatchPackMessage(uint16_t, uint16_t, const uint8_t[8]) override { ++answers; }
  long long answers = 0;
};

struct FrameCount : link::CanFrameSink {
  void DispatchCanFrame(uint8_t, uint32_t, const uint8_t[8], uint8_t) override { ++frames; }
  void CanFramesLost() override {}
  long long frames = 0;
};

struct Request {
  uint16_t id;
  uint16_t index;
};

// The monitoring cycle's requests, in its order.
constexpr Request kCells[] = {
    {msg::kCellVoltages, 1}, {msg::kCellVoltages, 2}, {msg::kCellVoltages, 3}, {msg::kCellVoltages, 4}};
constexpr Request kUr2Cycle[] = {
    {msg::kFirmwareId, 2},      {msg::kFirmwareVersion, 0},     {msg::kMeasurement1002, 0},
    {msg::kPackConfig, 2},      {msg::kTotalChargeCapacity, 0}, {msg::kPackConfig, 1},
    {msg::kMeasurement1006, 0}, {msg::kTemperatures, 0},        {msg::kProtectionFlags, 0}};
constexpr Request kCanIdentity[] = {{msg::kFirmwareId, 1}, {msg::kFirmwareId, 2}, {msg::kFirmwareVersion, 0}};
constexpr Request kCanValues[] = {{msg::kPackClock, 0},       {msg::kCycleCount, 0},      {msg::kTemperatures, 0},
                                  {msg::kMeasurement1006, 0}, {msg::kProtectionFlags, 0}, {msg::kPackConfig, 1},
                                  {msg::kPackConfig, 2},      {msg::kPackConfig, 4},      {msg::kPackConfig, 5}};

long long processCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: quvexa_exchangefloor <ur74|ur96|ur2|can> <link path> <seconds> [--warm-up S] "
                         "[--stats FILE] [--server-pid PID]\n");
    return 2;
  }
  const std::string carrier = argv[1];
  const double seconds = std::atof(argv[3]);
  double warmUp = 10;
  std::string statsPath;
  pid_t serverPid = 0;
  for (int i = 4; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--warm-up") warmUp = std::atof(argv[i + 1]);
    else if (arg == "--stats") statsPath = argv[i + 1];
    else if (arg == "--server-pid") serverPid = static_cast<pid_t>(std::atoi(argv[i + 1]));
  }
  const bool can = carrier == "can";
  if (carrier != "ur74" && carrier != "ur96" && carrier != "ur2" && !can) {
    std::fprintf(stderr, "exchangefloor: no carrier %s\n", carrier.c_str());
    return 2;
  }
  const int fd = ::open(argv[2], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios raw{};
  if (fd < 0 || ::tcgetattr(fd, &raw) != 0) {
    std::fprintf(stderr, "exchangefloor: cannot open %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  cfmakeraw(&raw);
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
    std::fprintf(stderr, "exchangefloor: cannot make %s raw: %s\n", argv[2], std::strerror(errno));
    return 1;
  }

  platform::Services services(std::make_unique<DirectTty>(fd));
  declareForm(services.controls, mainwindow::MainFormDef());
  link::Link link(services, mainwindow::kLinkControls);
  link.AdapterHandle = 1;
  // The program's time-outs: UR reads 100 ms, CAN 1 ms.
  services.driver().SetTimeouts(1, can ? 1 : 100, can ? 1 : 50);
  PackCount pack;
  FrameCount frames;
  link.setPackMessageSink(&pack);
  link.setCanFrameSink(&frames);
  if (serverPid > 0) ::kill(serverPid, SIGUSR2);

  long long good = 0, bad = 0;
  const auto packRequests = [&](std::span<const Request> requests) {
    for (const Request& r : requests) {
      link::SendPackCommand(link, r.id, r.index, {0, 0, 0}, 0);
      platform::sleepMs(50);
      (link::ReceivePackMessage(link) ? good : bad) += 1;
    }
  };
  const auto canRequests = [&](std::span<const Request> requests) {
    for (const Request& r : requests) {
      link::CanSendRequest(link, r.id, r.index, {0, 0, 0}, 0);
      link::CanReceiveDispatchAnyAfter(link, 1);
    }
  };
  const auto cycle = [&] {
    if (carrier == "ur74") {
      constexpr uint8_t query[] = {'X'};
      link::SendUartRequest(link, sizeof query, 74, query);
      platform::sleepMs(500);
      std::array<uint8_t, 256> reply{};
      uint16_t length = 0;
      (link::ReadUartReply(link, &length, reply.data(), reply.size()) && reply[0] == '!' ? good : bad) += 1;
    } else if (carrier == "ur96") {
      link::SendUr96Query(link);
      platform::sleepMs(150);
      const bool read = mainwindow::ReadUr96Reply(link, services.controls).has_value();
      (read ? good : bad) += 1;
      if (read) {
        platform::sleepMs(50);
        packRequests(kCells);
      }
      platform::sleepMs(50);
      // The shipping mode, polled once a cycle.
      link::SendPackCommand(link, msg::kShippingMode, 0, {0, 0, 0}, 0);
      platform::sleepMs(20);
      (link::ReceivePackMessage(link) ? good : bad) += 1;
    } else if (carrier == "ur2") {
      platform::sleepMs(200);
      platform::sleepMs(100);
      packRequests(kUr2Cycle);
      platform::sleepMs(50);
      packRequests(kCells);
    } else {
      link::CanReceiveDispatchAll(link);
      canRequests(kCanIdentity);
      canRequests(kCells);
      canRequests(kCanValues);
      // The shipping mode, read once a cycle: asked, its answer taken, asked again and polled for until it comes.
      link::CanSendRequest(link, msg::kShippingMode, 0, {0, 0, 0}, 0);
      link::CanWaitResponse(link, msg::kShippingMode, 0);
      link::CanSendRequest(link, msg::kShippingMode, 0, {0, 0, 0}, 0);
      bool answered = false;
      for (int poll = 0; poll < 200 && !answered; ++poll) {
        answered = link::CanWaitResponse(link, msg::kShippingMode, 0);
        if (!answered) platform::sleepMs(1);
      }
      (answered ? good : bad) += 1;
      platform::sleepMs(10);
    }
  };

  const int64_t start = platform::monotonicMs();
  const int64_t measureFrom = start + static_cast<int64_t>(std::min(warmUp, seconds / 2) * 1000);
  const int64_t end = start + static_cast<int64_t>(seconds * 1000);
  long long cpu0 = -1;
  int64_t wall0 = 0;
  long long cycles = 0, good0 = 0, frames0 = 0, answers0 = 0;
  while (platform::monotonicMs() < end) {
    if (cpu0 < 0 && platform::monotonicMs() >= measureFrom) {
      cpu0 = processCpuNs();
      wall0 = platform::monotonicMs();
      good0 = good;
      frames0 = frames.frames;
      answers0 = pack.answers;
      cycles = 0;
    }
    cycle();
    ++cycles;
  }
  const double windowS = static_cast<double>(platform::monotonicMs() - wall0) / 1000.0;
  const double percent = cpu0 >= 0 && windowS > 0 ? 100.0 * static_cast<double>(processCpuNs() - cpu0) / 1e9 / windowS
                                                  : 0;
  FILE* out = statsPath.empty() ? stdout : std::fopen(statsPath.c_str(), "w");
  if (out == nullptr) out = stdout;
  std::fprintf(out,
               "window_s=%.1f floor_percent=%.3f cycles=%lld cycle_ms=%.1f good=%lld bad=%lld can_frames=%lld "
               "pack_answers=%lld\n",
               windowS, percent, cycles, cycles > 0 ? 1000.0 * windowS / static_cast<double>(cycles) : 0.0,
               good - good0, bad, frames.frames - frames0, pack.answers - answers0);
  if (out != stdout) std::fclose(out);
  ::close(fd);
  return cpu0 >= 0 ? 0 : 1;
}
