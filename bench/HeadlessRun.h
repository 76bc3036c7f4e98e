#pragma once
// The whole program without a display, driven as an operator would through its forms, for the benchmarks that run
// it over a simulated or emulated adapter: the message loop pumped while waiting, the first use (protocol, "Scan",
// the first adapter, "Yes"), and RUN/STOP.

#include "app/ServiceTool.h"
#include "link/ConfigFormControls.h"
#include "mainwindow/MainFormControls.h"
#include "platform/Time.h"

#include <QCoreApplication>
#include <QLatin1String>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace qv::bench {

// The message loop runs until the condition holds (looked at every millisecond) or the time is up.
inline bool pumpFor(const std::function<bool()>& done, int64_t ms) {
  const int64_t end = platform::monotonicMs() + ms;
  while (!done()) {
    if (platform::monotonicMs() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The protocol chosen, the adapters scanned, the first one taken.
inline void firstUse(app::ServiceTool& tool, int protocol) {
  Controls& c = tool.services.controls;
  c.setItemIndex(link::ctl::RadioGroup_Protocol, protocol);
  tool.FormConfig.onEvent(link::ctl::RadioGroup_Protocol, UiEvent::Click);
  tool.FormConfig.onEvent(link::ctl::SpdBtnSCAN, UiEvent::Click);
  pumpFor([&] { return tool.services.workers.running() == 0; }, 20000);
  c.setItemIndex(link::ctl::CobBoxInterfaceName, 0);
  tool.FormConfig.onEvent(link::ctl::CobBoxInterfaceName, UiEvent::Change);
  tool.FormConfig.onEvent(link::ctl::SpdBtnYES, UiEvent::Click);
}

// RUN, and whether status bar panel 1 came to show the mode.
inline bool run(app::ServiceTool& tool, const char* mode) {
  tool.FormMain.onEvent(mainwindow::ctl::SpdBtnRUN, UiEvent::Click);
  return pumpFor([&] { return tool.services.controls.panel(mainwindow::ctl::StatusBarView, 1) == QLatin1String(mode); },
                 20000);
}

// STOP, and the run's workers ended.
inline void stop(app::ServiceTool& tool) {
  tool.FormMain.onEvent(mainwindow::ctl::SpdBtnRUN, UiEvent::Click);
  pumpFor([&] { return tool.services.workers.running() == 0; }, 20000);
}

}  // namespace qv::bench
