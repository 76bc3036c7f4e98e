#pragma once
// What the tools that drive the program's real window do as an operator would: wait with the events handled,
// click a button only once the window shows it can be clicked, and the first use (" Configure ", the protocol,
// "Scan", "Yes"). The display shows the store at its own pace (a tenth of a second or more behind it on a busy
// machine), so a step waits for the state it needs, bounded, instead of a fixed time. Each message on standard
// error starts with the tool's own name.

#include "app/WindowedTool.h"
#include "link/ConfigFormControls.h"
#include "mainwindow/MainFormControls.h"
#include "platform/gui/FormWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QRadioButton>

#include <cstdint>
#include <cstdio>
#include <functional>

namespace qv::tools {

inline void settle(int ms = 100) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Waits (processing events) until the condition holds; false after the time-out.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

inline QAbstractButton* button(app::WindowedTool& program, Control form, Control control) {
  gui::FormWindow* window = program.display.window(form);
  return window != nullptr ? qobject_cast<QAbstractButton*>(window->widget(control)) : nullptr;
}

// How long a button may take to show the state the store gave it.
constexpr int kShownWithinMs = 10000;

// The window shows the store as it was at the call or later: nothing waits to be shown, or a flush has run since
// (while monitoring, changes may keep coming faster than the flushes).
inline bool shownSince(app::WindowedTool& program, uint64_t flushes) {
  return !program.display.pending() || program.display.flushes() > flushes;
}

// Clicks once the window shows the store's state and the button takes input, then waits until what the click
// changed is shown.
inline bool click(const char* tool, app::WindowedTool& program, QAbstractButton* b, const char* what) {
  const uint64_t before = program.display.flushes();
  const auto clickable = [&] { return shownSince(program, before) && b->isEnabled() && b->isVisible(); };
  if (b == nullptr || !waitFor(clickable, kShownWithinMs)) {
    std::fprintf(stderr, "%s: %s cannot be clicked (%s)\n", tool, what,
                 b == nullptr      ? "no button"
                 : !b->isEnabled() ? "disabled"
                                   : "not shown");
    return false;
  }
  const uint64_t atClick = program.display.flushes();
  b->click();
  if (!waitFor([&] { return shownSince(program, atClick); }, kShownWithinMs)) {
    std::fprintf(stderr, "%s: what %s changed was not shown within %d ms\n", tool, what, kShownWithinMs);
    return false;
  }
  return true;
}

inline QRadioButton* protocolChoice(app::WindowedTool& program, const QString& item) {
  QWidget* group = program.display.window(link::ctl::FormConfig)->widget(link::ctl::RadioGroup_Protocol);
  for (QRadioButton* radio : group->findChildren<QRadioButton*>()) {
    if (radio->text() == item) return radio;
  }
  return nullptr;
}

// " Configure ", the protocol, "Log file save" when asked, "Scan", and "Yes" once the scan has found an adapter.
inline bool firstUse(const char* tool, app::WindowedTool& program, const QString& protocol, bool logFileSave,
                     int scanTimeoutMs) {
  namespace lctl = link::ctl;
  if (!click(tool, program, button(program, mainwindow::ctl::FormMain, mainwindow::ctl::SpdBtnConfigure),
             "\" Configure \"") ||
      !click(tool, program, protocolChoice(program, protocol), "the protocol")) {
    return false;
  }
  if (logFileSave &&
      !click(tool, program, button(program, lctl::FormConfig, lctl::CheckBoxLogFileSave), "\"Log file save\"")) {
    return false;
  }
  if (!click(tool, program, button(program, lctl::FormConfig, lctl::SpdBtnSCAN), "\"Scan\"")) return false;
  QAbstractButton* yes = button(program, lctl::FormConfig, lctl::SpdBtnYES);
  QAbstractButton* scan = button(program, lctl::FormConfig, lctl::SpdBtnSCAN);
  const auto found = [&] {
    return program.tool.services.workers.running() == 0 && !program.display.pending() && yes->isEnabled() &&
           scan->text() == QLatin1String("Scan");
  };
  if (!waitFor(found, scanTimeoutMs)) {
    std::fprintf(stderr, "%s: the scan found no adapter to confirm\n", tool);
    return false;
  }
  return click(tool, program, yes, "\"Yes\"");
}

}  // namespace qv::tools
