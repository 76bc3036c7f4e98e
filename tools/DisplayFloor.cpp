// The floor of the real path's display: a bare window, built by hand from plain widgets, that shows what the
// program's main window shows change while it monitors: a number of values that each take a new text once a
// cycle, and the two activity lamps, lit on each cycle's write and read and back to white after a tenth of a
// second. No store, no forms, no flush: the least a window showing those changes at that pace costs the toolkit.
// tools/soak.sh --cpu runs it under the same X server as the program and holds the program against it.
//
//   quvexa_displayfloor <values> <cycle ms> <seconds> [--blinks N] [--warm-up SECONDS] [--stats FILE]
// --blinks: the lamps' blinks a cycle (each a flush of its own at most ten times a second, as the program's).

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <time.h>

namespace {

long long processCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void paint(QFrame* lamp, Qt::GlobalColor colour) {
  QPalette p = lamp->palette();
  p.setColor(QPalette::Window, colour);
  lamp->setPalette(p);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: quvexa_displayfloor <values> <cycle ms> <seconds> [--blinks N] [--warm-up S] "
                         "[--stats FILE]\n");
    return 2;
  }
  const int values = std::max(0, std::atoi(argv[1]));
  const int cycleMs = std::max(1, std::atoi(argv[2]));
  const double seconds = std::atof(argv[3]);
  double warmUp = 10;
  int blinks = 1;
  std::string statsPath;
  for (int i = 4; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--warm-up") warmUp = std::atof(argv[i + 1]);
    else if (arg == "--stats") statsPath = argv[i + 1];
    else if (arg == "--blinks") blinks = std::max(1, std::atoi(argv[i + 1]));
  }
  QApplication application(argc, argv);
  // Placed by hand, as the program's forms place their controls: a new text lays nothing out again.
  QWidget window;
  window.resize(1000, 700);
  auto* tx = new QFrame(&window);
  auto* rx = new QFrame(&window);
  tx->setGeometry(10, 10, 14, 14);
  rx->setGeometry(30, 10, 14, 14);
  for (QFrame* lamp : {tx, rx}) {
    lamp->setAutoFillBackground(true);
    paint(lamp, Qt::white);
  }
  std::vector<QLabel*> labels;
  for (int i = 0; i < values; ++i) {
    auto* label = new QLabel(QStringLiteral("0"), &window);
    label->setFrameShape(QFrame::Box);
    label->setGeometry(10 + (i % 8) * 110, 40 + (i / 8) * 30, 100, 24);
    labels.push_back(label);
  }
  window.show();

  // The changes come as the program's display shows them: a cycle's values at once, the lamps lit and put out
  // again a tenth of a second later, a cycle's blinks spread over it no closer than a tenth of a second.
  long long cycle = 0;
  QTimer cycleTimer;
  QObject::connect(&cycleTimer, &QTimer::timeout, [&] {
    ++cycle;
    for (size_t i = 0; i < labels.size(); ++i) labels[i]->setText(QString::number(3000 + (cycle * 7 + i * 13) % 997));
    const int spacing = std::max(100, cycleMs / blinks);
    for (int b = 0; b < blinks && b * spacing + 100 <= std::max(cycleMs, 200); ++b) {
      QTimer::singleShot(b * spacing, [tx, rx] {
        paint(tx, Qt::red);
        paint(rx, Qt::green);
        QTimer::singleShot(100, [tx, rx] {
          paint(tx, Qt::white);
          paint(rx, Qt::white);
        });
      });
    }
  });
  cycleTimer.start(cycleMs);

  long long cpu0 = 0, cycles0 = 0;
  QElapsedTimer wall;
  double windowS = 0, percent = 0;
  QTimer::singleShot(static_cast<int>(std::min(warmUp, seconds / 2) * 1000), [&] {
    cpu0 = processCpuNs();
    cycles0 = cycle;
    wall.start();
  });
  QTimer::singleShot(static_cast<int>(seconds * 1000), [&] {
    windowS = static_cast<double>(wall.elapsed()) / 1000.0;
    percent = windowS > 0 ? 100.0 * static_cast<double>(processCpuNs() - cpu0) / 1e9 / windowS : 0;
    QApplication::quit();
  });
  QApplication::exec();

  FILE* out = statsPath.empty() ? stdout : std::fopen(statsPath.c_str(), "w");
  if (out == nullptr) out = stdout;
  std::fprintf(out, "window_s=%.1f floor_percent=%.3f cycles=%lld values=%d blinks=%d\n", windowS, percent,
               cycle - cycles0, values, blinks);
  if (out != stdout) std::fclose(out);
  return windowS > 0 ? 0 : 1;
}
