// The program with its real window, monitoring for a while as an operator would leave it: started as VELMO_ENG,
// " Configure ", the protocol, "Scan", "Yes", RUN; STOP after the time asked. The soak (tools/soak.sh) runs it
// over the tty backend against tools/PtyPack.cpp. Beside the program it keeps one thread of its own, "soak
// sampler", which every 100 ms notes the program's receive queue (a count the port keeps, read without waiting for
// the program's reads), and which reads every thread's CPU from
// /proc/self/task over the measured window (from --warm-up seconds after RUN to the end).
//   quvexa_soakrun <folder of the executables> <UR|CAN> <seconds> [--warm-up SECONDS] [--stats FILE]
//                  [--server-pid PID]
// With --server-pid, the pack server is told when RUN is clicked (SIGUSR2), and to stop its broadcasts (SIGUSR1)
// two seconds before STOP, so that what the pack sent and what the program took can be compared with nothing
// left in flight but the last answers.
// QUVEXA_ADAPTER chooses the adapter.

#include "OperatorSteps.h"
#include "app/DriverSelect.h"
#include "app/WindowedTool.h"
#include "link/ConfigFormControls.h"
#include "link/Link.h"
#include "mainwindow/MainFormControls.h"
#include "platform/ExeInfo.h"
#include "platform/gui/Look.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace {

using qv::app::WindowedTool;
using qv::tools::button;
using qv::tools::click;
using qv::tools::firstUse;
using qv::tools::settle;
using qv::tools::waitFor;

// Counts what the program's CAN reads hand on, then hands it on.
class CountingSink : public qv::link::CanFrameSink {
 public:
  explicit CountingSink(qv::link::CanFrameSink* next) : next_(next) {}
  void DispatchCanFrame(uint8_t flag, uint32_t id, const uint8_t data[8], uint8_t length) override {
    frames.fetch_add(1, std::memory_order_relaxed);
    if (next_ != nullptr) next_->DispatchCanFrame(flag, id, data, length);
  }
  void CanFramesLost() override {
    losses.fetch_add(1, std::memory_order_relaxed);
    if (next_ != nullptr) next_->CanFramesLost();
  }
  std::atomic<int64_t> frames{0}, losses{0};

 private:
  qv::link::CanFrameSink* next_;
};

struct ThreadTime {
  std::string name;
  long long ns = 0;
};

// The CPU time each thread of this process has run, by thread id. The scheduler's own account (schedstat, in
// nanoseconds) where the kernel keeps one: utime and stime are sampled at the clock tick, and a thread that runs
// well under a percent gets only a few tens of ticks in a window, too few to tell one build from another.
std::map<std::string, ThreadTime> threadTimes() {
  static const double nsPerTick = 1e9 / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::map<std::string, ThreadTime> out;
  for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile f(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray stat = f.readAll();
    const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
    if (open < 0 || close < open) continue;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // After the name: state is field 3 of the line, utime 14 and stime 15.
    if (fields.size() < 13) continue;
    ThreadTime& t = out[tid.toStdString()];
    t.name = stat.mid(open + 1, close - open - 1).toStdString();
    QFile sched(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
    bool exact = false;
    if (sched.open(QIODevice::ReadOnly)) t.ns = sched.readAll().split(' ').value(0).toLongLong(&exact);
    if (!exact)
      t.ns = static_cast<long long>(static_cast<double>(fields[11].toLongLong() + fields[12].toLongLong()) * nsPerTick);
  }
  return out;
}

// The whole process's, the threads that ended among it.
long long processTime() {
  timespec ts{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0;
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: quvexa_soakrun <folder of the executables> <UR|CAN> <seconds> [--warm-up S] [--stats FILE] "
                 "[--server-pid PID]\n");
    return 2;
  }
  const QString protocol = QString::fromLocal8Bit(argv[2]);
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
  qv::platform::initExeInfo((QByteArray(argv[1]) + "/VELMO_ENG").constData());
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quvexa BMS Monitor"));
  qv::gui::setUpLook(application);

  WindowedTool program(qv::app::makeDriverFromEnvironment());
  program.showMainWindow();
  settle(300);
  if (!firstUse("soakrun", program, protocol, false, 20000)) return 1;

  qv::link::Link& link = program.tool.link;
  qv::link::CanFrameSink* const dispatcher = link.canFrameSink();
  CountingSink sink(dispatcher);
  link.setCanFrameSink(&sink);

  // The sampler: the program's receive queue every 100 ms, the threads' CPU over the measured window.
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
  uint32_t maxQueued = 0;
  int64_t samples = 0, queuedSum = 0;
  std::thread sampler([&] {
    pthread_setname_np(pthread_self(), "soak sampler");
    std::unique_lock lock(mutex);
    while (!wake.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; })) {
      const qv::platform::FtHandle h = link.AdapterHandle.load();
      if (h == 0) continue;
      uint32_t queued = 0;
      if (program.tool.services.driver().GetQueueStatus(h, &queued) == qv::platform::FT_OK) {
        maxQueued = std::max(maxQueued, queued);
        queuedSum += queued;
        ++samples;
      }
    }
  });

  std::map<std::string, ThreadTime> times0, times1;
  long long process0 = 0, process1 = 0;
  QElapsedTimer window;
  double windowSeconds = 0;
  int64_t framesAtQuiet = 0;
  uint64_t flushes0 = 0, flushes1 = 0, shown0 = 0, shown1 = 0;

  if (serverPid > 0) kill(serverPid, SIGUSR2);
  if (!click("soakrun", program, button(program, qv::mainwindow::ctl::FormMain, qv::mainwindow::ctl::SpdBtnRUN),
             "\"RUN\""))
    return 1;
  QTimer::singleShot(static_cast<int>(std::min(warmUp, seconds / 2) * 1000), [&] {
    times0 = threadTimes();
    process0 = processTime();
    flushes0 = program.display.flushes();
    shown0 = program.display.shown();
    window.start();
  });
  const double quietAt = serverPid > 0 ? std::max(seconds - 2, seconds * 0.9) : seconds;
  QTimer::singleShot(static_cast<int>(quietAt * 1000), [&] {
    times1 = threadTimes();
    process1 = processTime();
    flushes1 = program.display.flushes();
    shown1 = program.display.shown();
    windowSeconds = static_cast<double>(window.elapsed()) / 1000.0;
    framesAtQuiet = sink.frames.load();
    if (serverPid > 0) kill(serverPid, SIGUSR1);
  });
  QTimer::singleShot(static_cast<int>(seconds * 1000), [&] { QApplication::quit(); });
  QApplication::exec();

  // The event loop has ended: the button is clicked as it stands, shown or not.
  QAbstractButton* stop = button(program, qv::mainwindow::ctl::FormMain, qv::mainwindow::ctl::SpdBtnRUN);
  if (!program.mainWindow().isVisible()) std::fprintf(stderr, "soakrun: the main window is no longer shown\n");
  const bool stopped = stop != nullptr && stop->isEnabled() && stop->text() == QLatin1String("STOP");
  if (stopped) stop->click();
  if (!stopped) std::fprintf(stderr, "soakrun: no STOP to click (\"%s\")\n", stop ? qPrintable(stop->text()) : "");
  const bool ended = stopped &&
                     waitFor([&] { return program.tool.services.workers.running("MonitorThreadProc") == 0; }, 30000);
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  wake.notify_all();
  sampler.join();
  link.setCanFrameSink(dispatcher);

  const auto percent = [&](long long ns) { return windowSeconds > 0 ? 100.0 * ns / 1e9 / windowSeconds : 0.0; };
  long long samplerNs = 0;
  // Per thread name: the program's threads of one kind (the workers started and ended during the window among
  // them) add up.
  std::map<std::string, long long> byName;
  for (const auto& [tid, t] : times1) {
    const auto before = times0.find(tid);
    const long long dt = t.ns - (before != times0.end() ? before->second.ns : 0);
    if (t.name == "soak sampler") {
      samplerNs += dt;
      continue;
    }
    byName[std::to_string(getpid()) == tid ? std::string("GUI") : t.name] += dt;
  }
  FILE* out = statsPath.empty() ? stdout : std::fopen(statsPath.c_str(), "w");
  if (out == nullptr) out = stdout;
  std::fprintf(out,
               "ended=%d window_s=%.1f process_percent=%.3f program_percent=%.3f can_frames_taken=%lld "
               "can_frames_taken_at_quiet=%lld can_loss_notices=%lld max_rx_queue_bytes=%u mean_rx_queue_bytes=%.0f "
               "rx_samples=%lld flushes_per_s=%.2f shown_per_s=%.1f\n",
               ended ? 1 : 0, windowSeconds, percent(process1 - process0), percent(process1 - process0 - samplerNs),
               static_cast<long long>(sink.frames.load()), static_cast<long long>(framesAtQuiet),
               static_cast<long long>(sink.losses.load()), maxQueued,
               samples > 0 ? static_cast<double>(queuedSum) / static_cast<double>(samples) : 0.0,
               static_cast<long long>(samples),
               windowSeconds > 0 ? static_cast<double>(flushes1 - flushes0) / windowSeconds : 0.0,
               windowSeconds > 0 ? static_cast<double>(shown1 - shown0) / windowSeconds : 0.0);
  for (const auto& [name, dt] : byName) std::fprintf(out, "thread %s %.3f\n", name.c_str(), percent(dt));
  if (out != stdout) std::fclose(out);
  return ended ? 0 : 1;
}
