#include "app/WindowedTool.h"

#include "mainwindow/MainFormControls.h"

#include <QCoreApplication>

namespace qv::app {

WindowedTool::WindowedTool(std::unique_ptr<platform::Driver> driver)
    : tool(std::move(driver)),
      display(tool.services.controls),
      gui(display, mainwindow::ctl::FormMain, tool.services.workers) {
  // The main window comes first; every other window stays above it, as its own boxes do.
  gui::FormWindow* main = nullptr;
  for (FormLogic* window : tool.windows()) {
    gui::FormWindow& added = display.addWindow(*window, main);
    if (main == nullptr) main = &added;
  }
  tool.services.setGui(&gui);
}

WindowedTool::~WindowedTool() {
  gui.refuseBoxes();
  tool.stopWorkers([] { QCoreApplication::processEvents(); });
  tool.services.setGui(nullptr);
}

void WindowedTool::showMainWindow() {
  tool.services.controls.setVisible(mainwindow::ctl::FormMain, true);
  display.flush();
}

}  // namespace qv::app
