/*
 * Builds a link over a watched driver together with the configuration dialog and the main-window
 * entries it writes, so tests can drive the dialog by events and read every control back. LinkRig
 * owns a Services object built on the driver (a SpyDriver by default), a Link on those services,
 * and the dialog, which is made after the main-window entries are declared. SpyDriver hands each
 * call to its SimDriver, recording time-outs and counting writes, and can block or throw on a
 * device count. chooseProtocol, scan and pick each set a control and then send the dialog the
 * event that reads it. ScopedExeName swaps the executable's file name for the life of one test.
 */
#pragma once
// A link over the simulated driver with the configuration dialog and the main-window entries it acts on.
// The driver is watched: the time-outs set are recorded, and a listing can be held to catch a scan running.

#include "link/ConfigFormControls.h"
#include "link/Link.h"
#include "link/Unit2ConfigForm.h"
#include "mainwindow/MainFormControls.h"
#include "mainwindow/MainWindowLink.h"
#include "platform/ExeInfo.h"
#include "sim/SimDriver.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qv::test {

class SpyDriver : public platform::Driver {
 public:
  using FtStatus = platform::FtStatus;

  // Public so tests can add, unplug and fault simulated adapters through the rig's sim().
  sim::SimDriver sim;

  // Until release(), a device count waits.
  void hold() {
    // Every later device count waits on gate_, whichever thread asks, until release() clears the
    // flag.
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    // Wakes every count that is waiting, not only one.
    gate_.notify_all();
  }
  // A copy taken under the lock, one (read, write) pair per SetTimeouts call in call order, failed
  // calls included.
  std::vector<std::pair<uint32_t, uint32_t>> timeouts() const {
    std::lock_guard lock(mutex_);
    return timeouts_;
  }
  // The next device count throws, as anything on the scan's way may.
  void throwOnNextCount() {
    std::lock_guard lock(mutex_);
    throwOnCount_ = true;
  }

  // The wait comes before the throw check, so a held count throws only once it is released.
  FtStatus CreateDeviceInfoList(uint32_t* n) override {
    std::unique_lock lock(mutex_);
    gate_.wait(lock, [this] { return !held_; });
    // exchange clears the flag as it reads it, so only the next count throws; the exception
    // reaches whoever asked, in the scan tests the scan worker.
    if (std::exchange(throwOnCount_, false)) throw std::runtime_error("device count");
    // Unlocked before forwarding, so hold(), release() and timeouts() are not blocked while the
    // simulated count runs.
    lock.unlock();
    return sim.CreateDeviceInfoList(n);
  }
  FtStatus GetDeviceInfoList(platform::AdapterListRecord* list, uint32_t* n) override {
    return sim.GetDeviceInfoList(list, n);
  }
  FtStatus OpenByLocation(uint32_t locId, platform::FtHandle* h) override { return sim.OpenByLocation(locId, h); }
  // Recorded before forwarding, so a call the simulation rejects still appears in timeouts().
  FtStatus SetTimeouts(platform::FtHandle h, uint32_t readMs, uint32_t writeMs) override {
    {
      std::lock_guard lock(mutex_);
      timeouts_.emplace_back(readMs, writeMs);
    }
    return sim.SetTimeouts(h, readMs, writeMs);
  }
  FtStatus Read(platform::FtHandle h, void* b, uint32_t n, uint32_t* got) override { return sim.Read(h, b, n, got); }
  FtStatus Write(platform::FtHandle h, const void* b, uint32_t n, uint32_t* put) override {
    // Counted without the mutex, which is why writes_ is atomic.
    ++writes_;
    return sim.Write(h, b, n, put);
  }
  // Every write the program tried, the failed ones too: a loop that goes on against a pulled cable still tries.
  int writes() const { return writes_.load(); }
  FtStatus PurgeRx(platform::FtHandle h) override { return sim.PurgeRx(h); }
  FtStatus GetQueueStatus(platform::FtHandle h, uint32_t* n) override { return sim.GetQueueStatus(h, n); }
  FtStatus Close(platform::FtHandle h) override { return sim.Close(h); }

 private:
  // Mutable so the const timeouts() can lock it.
  mutable std::mutex mutex_;
  std::condition_variable gate_;
  bool held_ = false;
  bool throwOnCount_ = false;
  std::vector<std::pair<uint32_t, uint32_t>> timeouts_;
  std::atomic<int> writes_{0};
};

// The main-window entries the link and the dialog write, as the main window declares them.
inline void declareMainWindowEntries(Controls& c) {
  // The TX and RX lamps start white.
  ControlState lamp;
  lamp.color = colour::White;
  c.declare(mainwindow::ctl::Shape_TX, lamp);
  c.declare(mainwindow::ctl::Shape_RX, lamp);
  ControlState window;
  // The main window's starting caption; the Yes tests expect it back unless a profile sets its
  // own.
  window.text = QStringLiteral("Quvexa BMS Monitor  ( UR96 ) ");
  c.declare(mainwindow::ctl::FormMain, window);
  ControlState hidden;
  // These pages start hidden, so a test that expects one shown after a click either shows it first
  // or proves the click showed it.
  hidden.visible = false;
  for (Control name : {mainwindow::ctl::PageControl2, mainwindow::ctl::TabSheetUR96, mainwindow::ctl::TabSheet_BRCAN,
                       mainwindow::ctl::TabSheet_CAN_ENG, mainwindow::ctl::TabSheetKL, mainwindow::ctl::TabSheetST,
                       mainwindow::ctl::TabSheetVM, mainwindow::ctl::TabSheetQV, mainwindow::ctl::TabSheetENG2,
                       mainwindow::ctl::TabSheet_EVT})
    c.declare(name, hidden);
  // Declared with a default state, so the link and the dialog may write them without turning up in
  // undeclared().
  for (Control name : {mainwindow::ctl::StatusBarView,
                       mainwindow::ctl::TabSheetEEP,
                       mainwindow::ctl::Timer_300h_ON,
                       mainwindow::ctl::GroupBoxLastChgDate,
                       mainwindow::ctl::SpdBtnRUN,
                       mainwindow::ctl::SpdBtnBusHunt,
                       mainwindow::ctl::SpdBtnUpgrade,
                       mainwindow::ctl::SpdBtnSNGet,
                       mainwindow::ctl::SpdBtnSNSet,
                       mainwindow::ctl::SpdBtnSleep,
                       mainwindow::ctl::SpdBtnDeepSleep,
                       mainwindow::ctl::BitBtnBarCodeRead,
                       mainwindow::ctl::BitBtnBarCodeWrite,
                       mainwindow::ctl::BitBtnSafeInfoRead,
                       mainwindow::ctl::SpdBtnRTCSet,
                       mainwindow::ctl::SpdBtnRTCGet,
                       mainwindow::ctl::SpdBtnShippingModeSet,
                       mainwindow::ctl::SpdBtnShippingModeGet,
                       mainwindow::ctl::SpdBtnEEPROMEraseSet,
                       mainwindow::ctl::BitBtnPrintReportRead,
                       mainwindow::ctl::SpdBtnLastChgDateGet,
                       mainwindow::ctl::SpdBtnChgSW,
                       mainwindow::ctl::SpdBtnDsgSW,
                       mainwindow::ctl::SpdBtnBtyVoltRead,
                       mainwindow::ctl::SpdBtnDsgVoltRead,
                       mainwindow::ctl::SpdBtnChgVoltRead,
                       mainwindow::ctl::SpdBtnSOCRead})
    c.declare(name, {});
}

// Gives the executable a file name for the profile tests, and the usual one back afterwards.
class ScopedExeName {
 public:
  // The previous file name is saved before the new one is set, and the destructor puts it back;
  // copying is deleted so that happens once.
  explicit ScopedExeName(const char* name) : previous_(platform::exeInfo()) {
    platform::setExeInfo({QStringLiteral("/opt/quvexa/"), QString::fromLatin1(name)});
  }
  ~ScopedExeName() { platform::setExeInfo(previous_); }
  ScopedExeName(const ScopedExeName&) = delete;
  ScopedExeName& operator=(const ScopedExeName&) = delete;

 private:
  platform::ExeInfo previous_;
};

struct LinkRig {
  // Members start in declaration order: services takes the driver, link is built on services, and
  // controls refers into services.
  explicit LinkRig(std::unique_ptr<platform::Driver> driver = std::make_unique<SpyDriver>())
      : services(std::move(driver)), link(services, mainwindow::kLinkControls), controls(services.controls) {
    // The entries are declared before the dialog is made, so it finds them when it is built.
    declareMainWindowEntries(controls);
    form = std::make_unique<link::TFormConfig>(link);
  }
  // Waits for any scan worker before the members go, so no worker outlives the dialog or the link;
  // members are then destroyed form first, services last.
  ~LinkRig() { services.workers.joinAll(); }

  // The static_cast holds only for the default driver; a rig built on another driver must not call
  // spy() or sim().
  SpyDriver& spy() { return static_cast<SpyDriver&>(services.driver()); }
  sim::SimDriver& sim() { return spy().sim; }

  void chooseProtocol(int item) {
    // The index is set first because the dialog reads the choice when it handles the click.
    controls.setItemIndex(link::ctl::RadioGroup_Protocol, item);
    form->onEvent(link::ctl::RadioGroup_Protocol, UiEvent::Click);
  }
  void scan() {
    form->onEvent(link::ctl::SpdBtnSCAN, UiEvent::Click);
    // Returns only once the scan worker has finished, so its results are in the controls; while
    // hold() is active this would block, so such a test sends the click itself.
    services.workers.joinAll();
  }
  void pick(int item) {
    controls.setItemIndex(link::ctl::CobBoxInterfaceName, item);
    // The dialog acts on the picked index when it gets the Change event.
    form->onEvent(link::ctl::CobBoxInterfaceName, UiEvent::Change);
  }

  platform::Services services;
  link::Link link;
  Controls& controls;
  std::unique_ptr<link::TFormConfig> form;
};

}  // namespace qv::test
