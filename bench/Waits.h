#pragma once
// How a benchmark waits for the program: with the message loop running, for a condition and never longer than a
// bound; past it the benchmark says what it waited for and ends with status 1, so that `./dev bench` goes on to the
// next one instead of spinning. A button is clicked on its widget as an operator would, once the window shows it
// taking input: the display mirrors the store at its own pace, a tenth of a second or more behind it.

#include "platform/Time.h"
#include "platform/gui/Display.h"

#include <QAbstractButton>
#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace qv::bench {

// Long enough for a loaded machine; a bound only, reached when the program does not do what was asked.
constexpr int64_t kWaitBoundMs = 30000;

inline void pumpUntil(const std::function<bool()>& until, const char* what, int64_t boundMs = kWaitBoundMs) {
  const int64_t end = platform::monotonicMs() + boundMs;
  while (!until()) {
    if (platform::monotonicMs() > end) {
      std::fprintf(stderr, "gave up after %lld ms waiting for %s\n", static_cast<long long>(boundMs), what);
      std::exit(1);
    }
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

// Clicks once the window shows the store as it was at the call (or later) and the button takes input.
inline void clickShown(gui::Display& display, QAbstractButton* button, const char* what) {
  const uint64_t flushes = display.flushes();
  pumpUntil([&] { return (!display.pending() || display.flushes() > flushes) && button->isEnabled(); }, what);
  button->click();
}

}  // namespace qv::bench
