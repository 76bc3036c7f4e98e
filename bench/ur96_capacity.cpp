// The UR96 monitoring cycle over the simulated pack, with real waits, without a capacity table and with one of
// 118 MB in the current folder that holds no line for the pack: each cycle's decoder looks the pack's firmware id
// up in it twice. The cycle with the table against the one without, as a ratio; the first cycle with the table,
// which reads it, is given apart.
//
//   bench_ur96_capacity [cycles per run]     (default 20)

#include "BenchTable.h"
#include "app/ServiceTool.h"
#include "mainwindow/MainFormControls.h"
#include "platform/ExeInfo.h"
#include "platform/Time.h"
#include "sim/SimSetups.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace qv;

constexpr int kTableMb = 118;

struct Run {
  double firstMs = 0;  // the first cycle after the one that shows the firmware id
  double meanMs = 0;   // the cycles after it
  QString energy;      // what the page shows of the table
};

// A table of about that many megabytes, none of its keys a prefix of the pack's firmware id.
bool writeTable(const QString& path, int megabytes) {
  QFile table(path);
  if (!table.open(QIODevice::WriteOnly)) return false;
  QByteArray block = "Model,Wh\n";
  for (int i = 0; block.size() < (1 << 20); ++i) block += "#" + QByteArray::number(i) + ",12.5\n";
  for (int mb = 0; mb < megabytes; ++mb) {
    if (table.write(block) != block.size()) return false;
  }
  return table.flush();
}

Run measure(int cycles, int tableMb) {
  Run run;
  QTemporaryDir folder;
  const QString previous = QDir::currentPath();
  if (!folder.isValid() || !QDir::setCurrent(folder.path())) return run;
  if (tableMb > 0 && !writeTable(QStringLiteral("VM_CAP.CSV"), tableMb)) {
    std::fprintf(stderr, "the table could not be written\n");
    QDir::setCurrent(previous);
    return run;
  }
  platform::setExeInfo({folder.path() + "/", QStringLiteral("VELMO_ENG")});
  {
    std::unique_ptr<sim::SimDriver> driver = sim::makeSimDriver("");
    const uint32_t locId = driver->adapters().at(0)->record().locId;
    app::ServiceTool tool(std::move(driver));
    platform::FtHandle h = 0;
    if (tool.services.driver().OpenByLocation(locId, &h) != platform::FT_OK) return run;
    tool.services.driver().SetTimeouts(h, 100, 100);
    tool.link.AdapterHandle = h;
    std::vector<double> ms;
    tool.state.RunFlag.set(1);
    tool.services.workers.start("bench", [&] {
      // The first cycle shows the firmware id that the later ones look up.
      tool.monitor.Ur96Cycle(nullptr);
      for (int i = 0; i < cycles; ++i) {
        const int64_t start = platform::monotonicMs();
        tool.monitor.Ur96Cycle(nullptr);
        ms.push_back(static_cast<double>(platform::monotonicMs() - start));
      }
    });
    tool.services.workers.joinAll();
    tool.state.RunFlag.set(0);
    tool.services.driver().Close(h);
    tool.link.AdapterHandle = 0;
    run.energy = tool.services.controls.text(mainwindow::ctl::Edit_UR96_Battery_Wh);
    if (!ms.empty()) {
      run.firstMs = ms.front();
      if (ms.size() > 1)
        run.meanMs = std::accumulate(ms.begin() + 1, ms.end(), 0.0) / static_cast<double>(ms.size() - 1);
    }
  }
  QDir::setCurrent(previous);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const int cycles = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
  const Run without = measure(cycles, 0);
  const Run with = measure(cycles, kTableMb);
  std::printf("UR96 cycle without VM_CAP.CSV: %.1f ms (first %.1f ms)\n", without.meanMs, without.firstMs);
  std::printf("UR96 cycle with a %d MB VM_CAP.CSV: %.1f ms (first %.1f ms, which reads it)\n", kTableMb, with.meanMs,
              with.firstMs);
  const double ratio = without.meanMs > 0 ? with.meanMs / without.meanMs : 0;
  bench::tableRow("UR96 cycle, " + std::to_string(kTableMb) + " MB VM_CAP", bench::fixed(with.meanMs, 1) + " ms",
                  bench::fixed(without.meanMs, 1) + " ms without", bench::fixed(ratio, 3), "<= 1.02",
                  "first cycle " + bench::fixed(with.firstMs, 0) + " ms");
  return ratio > 0 && ratio <= 1.02 ? 0 : 1;
}
