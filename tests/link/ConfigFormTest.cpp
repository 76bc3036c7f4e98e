// The configuration dialog: its state at creation, the protocol choice acting on the main window's pages, the scan and
// its texts, the choice of an interface, and Yes.

#include "link/ConfigFormControls.h"
#include "link/Unit2ConfigForm.h"
#include "mainwindow/MainFormControls.h"
#include "sim/SimSetups.h"
#include "tests/link/LinkRig.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace link;

// Reads visibility from the rig's control store, to keep the checks short.
bool visible(test::LinkRig& r, Control name) { return r.controls.visible(name); }

// Until a protocol is chosen nothing can be scanned or confirmed, and the main window's starters wait for Yes.
TEST(ConfigForm, CreationWaitsForAProtocol) {
  // A fresh rig has the spy driver with no adapters listed, and the dialog is already built.
  test::LinkRig rig;
  // The program reads the choice by its index: UR first, CAN second.
  EXPECT_EQ(rig.controls.items(link::ctl::RadioGroup_Protocol), QStringList({"UR", "CAN"}));
  // An index of -1 means no radio item is selected yet.
  EXPECT_EQ(rig.controls.itemIndex(link::ctl::RadioGroup_Protocol), -1);
  EXPECT_EQ(rig.controls.position(link::ctl::ProgressBar1), 0);
  EXPECT_FALSE(rig.controls.enabled(link::ctl::SpdBtnSCAN));
  EXPECT_FALSE(rig.controls.enabled(link::ctl::SpdBtnYES));
  EXPECT_FALSE(visible(rig, link::ctl::SpdBtnCANCEL));
  EXPECT_FALSE(visible(rig, link::ctl::CheckBoxLogFileSave));
  // The main-window starters, declared by the rig, must be disabled as soon as the dialog exists;
  // << names the one that fails.
  for (Control name : {mainwindow::ctl::SpdBtnRUN, mainwindow::ctl::SpdBtnBusHunt, mainwindow::ctl::SpdBtnUpgrade,
                       mainwindow::ctl::BitBtnPrintReportRead})
    EXPECT_FALSE(rig.controls.enabled(name)) << name;
}

// Each case sets an executable name, builds a fresh rig, shows some pages in advance, chooses a
// protocol, then checks which pages are shown or hidden, the scan button, the keep-alive timer and
// the baud-rate list.
TEST(ConfigForm, ProtocolChoiceSwitchesTheMainWindowsPages) {
  // exe is the executable's file name, picked up through ScopedExeName; protocol is the radio
  // index (0 UR, 1 CAN); shown and hidden are the controls expected after the click; rates is the
  // expected baud list.
  struct Case {
    const char* exe;
    int protocol;
    std::vector<Control> shown, hidden;
    QStringList rates;
  } cases[] = {
      {"quvexa",
       0,
       {mainwindow::ctl::TabSheetEEP, mainwindow::ctl::TabSheetUR96, link::ctl::CheckBoxLogFileSave},
       {mainwindow::ctl::TabSheet_BRCAN, mainwindow::ctl::TabSheet_CAN_ENG, mainwindow::ctl::TabSheet_EVT,
        mainwindow::ctl::PageControl2},
       {"9600", "19200"}},
      // No profile: the QV page keeps what it had (it was shown before the click).
      {"quvexa",
       1,
       {mainwindow::ctl::TabSheet_BRCAN, mainwindow::ctl::TabSheet_CAN_ENG, link::ctl::CheckBoxLogFileSave},
       {mainwindow::ctl::TabSheetQV, mainwindow::ctl::TabSheetENG2, mainwindow::ctl::TabSheetUR96,
        mainwindow::ctl::TabSheetEEP, mainwindow::ctl::PageControl2},
       {"125000", "250000", "500000"}},
      {"VELMO_LIT2",
       1,
       {mainwindow::ctl::TabSheet_BRCAN, mainwindow::ctl::TabSheet_CAN_ENG},
       {mainwindow::ctl::TabSheet_EVT},
       {"125000", "250000", "500000"}},
      {"VELMO_EVT",
       1,
       {mainwindow::ctl::TabSheet_CAN_ENG, mainwindow::ctl::TabSheet_EVT},
       {mainwindow::ctl::TabSheetEEP},
       {"125000", "250000", "500000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.exe) + " " + std::to_string(c.protocol));
    // Declared before the rig, so the rig is destroyed first and the file name is restored after
    // it.
    test::ScopedExeName exe(c.exe);
    test::LinkRig rig;
    // Shown in advance, so the cases that list PageControl2 as hidden prove that the click hid it.
    rig.controls.setVisible(mainwindow::ctl::PageControl2, true);
    // Enabled in advance, so the check below proves that choosing a protocol stops the keep-alive.
    rig.controls.setEnabled(mainwindow::ctl::Timer_300h_ON, true);
    // Both shown in advance: the UR case must hide both, VELMO_LIT2 hides EVT and VELMO_EVT keeps
    // both, so each result comes from the click.
    for (Control page : {mainwindow::ctl::TabSheet_CAN_ENG, mainwindow::ctl::TabSheet_EVT})
      rig.controls.setVisible(page, true);
    rig.chooseProtocol(c.protocol);
    for (Control name : c.shown) EXPECT_TRUE(visible(rig, name)) << name;
    for (Control name : c.hidden) EXPECT_FALSE(visible(rig, name)) << name;
    EXPECT_TRUE(rig.controls.enabled(link::ctl::SpdBtnSCAN));
    EXPECT_FALSE(rig.controls.enabled(mainwindow::ctl::Timer_300h_ON));
    EXPECT_EQ(rig.controls.items(link::ctl::ComboBoxBaudRate), c.rates);
    // The default rate is the second item of either list: 19200 of two for UR, 250000 of three for
    // CAN.
    EXPECT_EQ(rig.controls.selectedItemText(link::ctl::ComboBoxBaudRate), c.protocol == 0 ? "19200" : "250000");
  }

  // Outside the table and without showing CAN_ENG first: with no profile it stays hidden, while in
  // the second case it stayed shown.
  test::ScopedExeName plain("quvexa");
  test::LinkRig rig;
  rig.chooseProtocol(1);
  EXPECT_FALSE(visible(rig, mainwindow::ctl::TabSheet_CAN_ENG));  // no profile: left hidden as it was
  // Checks that nothing was written to a control that had not been declared.
  EXPECT_TRUE(rig.controls.undeclared().empty());
}

// Each test gets a fresh rig; the helpers read status-bar panel 0, the found label and whether Yes
// is enabled.
class Scan : public ::testing::Test {
 protected:
  // Adds the adapters in order; the n-th one listed appears as "USBn".
  void list(std::initializer_list<uint32_t> ids) {
    for (uint32_t id : ids) rig.sim().addAdapter(id);
  }
  QString panel() const { return rig.controls.panel(link::ctl::StatusBar1, 0); }
  QString found() const { return rig.controls.text(link::ctl::LbInterfaceName); }
  bool yes() const { return rig.controls.enabled(link::ctl::SpdBtnYES); }
  // A finished scan relabels the button "Scan", enables it again and leaves the progress bar full
  // and above zero.
  void expectEnded() {
    EXPECT_EQ(rig.controls.text(link::ctl::SpdBtnSCAN), "Scan");
    EXPECT_TRUE(rig.controls.enabled(link::ctl::SpdBtnSCAN));
    EXPECT_GT(rig.controls.position(link::ctl::ProgressBar1), 0);
    EXPECT_EQ(rig.controls.position(link::ctl::ProgressBar1), rig.controls.maximum(link::ctl::ProgressBar1)) << "full";
  }

  // A device id other than platform::kAcceptedDeviceId: it is listed but not accepted as an
  // adapter.
  static constexpr uint32_t kForeign = 0x04036001;
  test::LinkRig rig;
};

// A foreign device comes first and an accepted one second, so the scan selects index 1.
TEST_F(Scan, TwoDevicesTheSecondAccepted) {
  list({kForeign, platform::kAcceptedDeviceId});
  rig.chooseProtocol(0);
  rig.scan();
  EXPECT_EQ(rig.controls.items(link::ctl::CobBoxInterfaceName), QStringList({"USB1", "USB2"}));
  EXPECT_EQ(rig.controls.itemIndex(link::ctl::CobBoxInterfaceName), 1);
  EXPECT_EQ(rig.controls.text(link::ctl::CobBoxInterfaceName), "USB2");
  EXPECT_EQ(panel(), "  USB2  :  Available ");
  EXPECT_EQ(found(), "2  found. ");
  EXPECT_TRUE(yes());
  // Yes is enabled, but the main window's RUN waits until Yes is clicked.
  EXPECT_FALSE(rig.controls.enabled(mainwindow::ctl::SpdBtnRUN));
  expectEnded();
  {
    // The table is filled by position: entry 1 holds the accepted device at position 2, and the
    // foreign entry 0 keeps a device id of 0; count is 1 in both entries here and 34 in the
    // 34-device test.
    const auto table = rig.link.AdapterTable.snapshot();
    const AdapterTableEntry& e = table[1];
    EXPECT_EQ(e.deviceId, platform::kAcceptedDeviceId);
    EXPECT_EQ(e.position, 2);
    EXPECT_EQ(e.count, 1);
    EXPECT_STREQ(e.serialNumber, "QVSIM002");
    EXPECT_STREQ(e.description, "Simulated adapter");
    EXPECT_EQ(table[0].deviceId, 0u);
    EXPECT_EQ(table[0].count, 1);
  }

  // Picking the foreign device reports it unavailable and disables Yes; picking the accepted one
  // enables Yes again.
  rig.pick(0);
  EXPECT_EQ(panel(), "  USB1  :  Not Available ");
  EXPECT_FALSE(yes());
  rig.pick(1);
  EXPECT_TRUE(yes());
}

// A single listed device enables Yes after the scan even when it is foreign and shown as
// unavailable.
TEST_F(Scan, OneForeignDeviceStillEnablesYes) {
  list({kForeign});
  rig.chooseProtocol(1);
  rig.scan();
  EXPECT_EQ(rig.controls.items(link::ctl::CobBoxInterfaceName), QStringList({"USB1"}));
  EXPECT_EQ(panel(), "  USB1  :  Not Available ");
  EXPECT_EQ(found(), "1  found. ");
  EXPECT_TRUE(yes());
  expectEnded();
}

// With no device the scan still ends normally, showing " Not found. " with an empty list and Yes
// disabled.
TEST_F(Scan, NoDeviceAndFailedListing) {
  rig.chooseProtocol(0);
  rig.scan();
  EXPECT_EQ(found(), " Not found. ");
  EXPECT_TRUE(rig.controls.items(link::ctl::CobBoxInterfaceName).isEmpty());
  EXPECT_FALSE(yes());
  expectEnded();

  // A failed listing leaves the scan unfinished with the button still showing "Stop"; the Stop
  // click relabels it, and once the listing works again a scan completes.
  rig.sim().failListing(platform::FT_IO_ERROR);
  rig.scan();
  EXPECT_EQ(rig.controls.text(link::ctl::SpdBtnSCAN), "Stop");  // the operator stops and scans again
  EXPECT_FALSE(yes());
  rig.form->onEvent(link::ctl::SpdBtnSCAN, UiEvent::Click);
  EXPECT_EQ(rig.controls.text(link::ctl::SpdBtnSCAN), "Scan");
  rig.sim().failListing(platform::FT_OK);
  rig.scan();
  expectEnded();
}

// After the accepted adapter is unplugged and a foreign device takes position 1, the rescan must
// not keep the old entry: the panel reports it unavailable and opening it fails with no handle.
TEST_F(Scan, AnUnpluggedAdapterLeavesNoStaleEntry) {
  list({platform::kAcceptedDeviceId});
  rig.chooseProtocol(0);
  rig.scan();
  rig.sim().adapters()[0]->unplug();
  rig.sim().addAdapter(kForeign);  // another device now sits at the first position
  rig.scan();
  EXPECT_EQ(panel(), "  USB1  :  Not Available ");
  rig.pick(0);
  EXPECT_FALSE(rig.link.OpenAdapter());
  EXPECT_EQ(rig.link.AdapterHandle, 0u);
}

TEST_F(Scan, MoreDevicesThanTableEntries) {
  // Each call adds one accepted adapter, 34 in all.
  for (int i = 0; i < 34; ++i) list({platform::kAcceptedDeviceId});
  rig.chooseProtocol(0);
  rig.scan();
  EXPECT_EQ(rig.controls.items(link::ctl::CobBoxInterfaceName).size(), 34);
  EXPECT_EQ(found(), "34  found. ");
  // USB32 opens and USB34 does not, so the table ends at 32 entries while the list shows all 34;
  // entry 31's count is 34, counting every listed device.
  EXPECT_EQ(panel(), "  USB34  :  Not Available ");  // no entry past the table
  rig.pick(31);
  EXPECT_EQ(panel(), "  USB32  :  Available ");
  EXPECT_TRUE(rig.link.OpenAdapter());
  EXPECT_EQ(rig.link.AdapterTable.snapshot()[31].count, 34);
}

TEST_F(Scan, OneScanAtATime) {
  list({platform::kAcceptedDeviceId});
  rig.chooseProtocol(0);
  // The worker's device count now blocks, so the scan stays running through the clicks below.
  rig.spy().hold();
  rig.form->onEvent(link::ctl::SpdBtnSCAN, UiEvent::Click);
  EXPECT_EQ(rig.controls.text(link::ctl::SpdBtnSCAN), "Stop");
  // A second click only relabels the button; a third relabels it "Stop" again without starting a
  // second worker, as running() shows.
  rig.form->onEvent(link::ctl::SpdBtnSCAN, UiEvent::Click);
  EXPECT_EQ(rig.controls.text(link::ctl::SpdBtnSCAN), "Scan");  // relabelled; the scan runs on
  rig.form->onEvent(link::ctl::SpdBtnSCAN, UiEvent::Click);
  EXPECT_EQ(rig.controls.text(link::ctl::SpdBtnSCAN), "Stop");
  EXPECT_EQ(rig.services.workers.running("ScanAdapterThread"), 1);
  // After release the single worker finishes, leaving one listing entry and a finished scan.
  rig.spy().release();
  rig.services.workers.joinAll();
  EXPECT_EQ(rig.controls.items(link::ctl::CobBoxInterfaceName), QStringList({"USB1"}));
  expectEnded();
}

TEST_F(Scan, AScanEndedByAnExceptionLeavesTheNextOneFree) {
  list({platform::kAcceptedDeviceId});
  rig.chooseProtocol(0);
  // The worker's device count throws; the scan then behaves as after a failed listing, and after
  // Stop the next scan is not blocked by a worker still marked running.
  rig.spy().throwOnNextCount();
  rig.scan();
  EXPECT_EQ(rig.controls.text(link::ctl::SpdBtnSCAN), "Stop");  // as after a failed count: the operator stops and scans
  rig.form->onEvent(link::ctl::SpdBtnSCAN, UiEvent::Click);
  rig.scan();
  EXPECT_EQ(rig.controls.items(link::ctl::CobBoxInterfaceName), QStringList({"USB1"}));
  expectEnded();
}

// For each profile and protocol Yes must bring back and enable the main window, hide the dialog,
// stop the keep-alive, enable the starters and set the caption and the last-charge group.
TEST(ConfigFormYes, ConfirmsTheChoiceOnTheMainWindow) {
  struct Case {
    const char* exe;
    int protocol;
    QString caption;
    bool lastChargeGroup;
  } cases[] = {
      {"VELMO_ENG", 0, "Quvexa BMS Monitor  ( UR96 ) ", true},
      {"VELMO_LIT", 0, "VELMO_LIT_V1.0.4", true},
      {"VELMO_LIT", 1, "Quvexa BMS Monitor  ( UR96 ) ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.exe) + " " + std::to_string(c.protocol));
    test::ScopedExeName exe(c.exe);
    test::LinkRig rig;
    // With no id given, addAdapter adds an accepted adapter, so the scan makes Yes possible.
    rig.sim().addAdapter();
    // Disabled main window, KL page shown, timer on and page index 3 are all states that Yes must
    // change.
    rig.controls.setEnabled(mainwindow::ctl::FormMain, false);
    rig.controls.setVisible(mainwindow::ctl::TabSheetKL, true);
    rig.controls.setEnabled(mainwindow::ctl::Timer_300h_ON, true);
    rig.chooseProtocol(c.protocol);
    rig.scan();
    rig.controls.setItemIndex(mainwindow::ctl::PageControl2, 3);
    rig.form->onEvent(link::ctl::SpdBtnYES, UiEvent::Click);

    EXPECT_TRUE(rig.controls.enabled(mainwindow::ctl::FormMain));
    EXPECT_TRUE(visible(rig, mainwindow::ctl::FormMain));
    EXPECT_FALSE(visible(rig, link::ctl::FormConfig));
    EXPECT_TRUE(visible(rig, mainwindow::ctl::PageControl2));
    EXPECT_FALSE(rig.controls.enabled(mainwindow::ctl::Timer_300h_ON));
    for (Control name : {mainwindow::ctl::SpdBtnRUN, mainwindow::ctl::SpdBtnUpgrade,
                         mainwindow::ctl::BitBtnPrintReportRead, mainwindow::ctl::SpdBtnSOCRead})
      EXPECT_TRUE(rig.controls.enabled(name)) << name;
    EXPECT_EQ(rig.controls.text(mainwindow::ctl::FormMain), c.caption);
    EXPECT_EQ(rig.controls.enabled(mainwindow::ctl::GroupBoxLastChgDate), c.lastChargeGroup);
    // Only the UR protocol is checked to go back to page 0.
    if (c.protocol == 0) {
      EXPECT_EQ(rig.controls.itemIndex(mainwindow::ctl::PageControl2), 0);
    }
    // Only VELMO_LIT with UR gets its own caption here; it hides KL and shows EEP.
    const bool liteUr = c.caption.startsWith("VELMO_LIT_");
    EXPECT_EQ(visible(rig, mainwindow::ctl::TabSheetKL), !liteUr);
    if (liteUr) {
      EXPECT_TRUE(visible(rig, mainwindow::ctl::TabSheetEEP));
    }
    EXPECT_TRUE(rig.controls.undeclared().empty());
  }
}

// Cancel stops the keep-alive and leaves the dialog open; closing the dialog then hides it and
// leaves the main window visible.
TEST(ConfigFormYes, CancelOnlyStopsTheKeepAlive) {
  test::LinkRig rig;
  rig.controls.setEnabled(mainwindow::ctl::Timer_300h_ON, true);
  rig.controls.setVisible(link::ctl::FormConfig, true);
  rig.form->onEvent(link::ctl::SpdBtnCANCEL, UiEvent::Click);
  EXPECT_FALSE(rig.controls.enabled(mainwindow::ctl::Timer_300h_ON));
  EXPECT_TRUE(visible(rig, link::ctl::FormConfig));
  rig.form->onEvent(link::ctl::FormConfig, UiEvent::Close);
  EXPECT_FALSE(visible(rig, link::ctl::FormConfig));
  EXPECT_TRUE(visible(rig, mainwindow::ctl::FormMain));
}

TEST(ConfigFormSim, TheSimulatedAdapterIsAvailable) {
  // This rig's driver comes from sim::makeSimDriver, not the spy, so the test calls neither spy()
  // nor sim(); it expects one available adapter without adding any.
  test::LinkRig rig(sim::makeSimDriver(""));
  rig.chooseProtocol(0);
  rig.scan();
  EXPECT_EQ(rig.controls.panel(link::ctl::StatusBar1, 0), "  USB1  :  Available ");
  EXPECT_EQ(rig.controls.text(link::ctl::LbInterfaceName), "1  found. ");
  EXPECT_TRUE(rig.link.OpenAdapter());
  EXPECT_TRUE(rig.link.CloseAdapter());
}

}  // namespace
}  // namespace qv
