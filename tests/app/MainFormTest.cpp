/*
 * Tests the main window and the windows beside it, run without a display on a simulated driver.
 * Each test calls start() with an executable name, which sets the program's folder, name and
 * version text, builds a fresh ServiceTool and puts a RecordingGui in place of the real dialogs.
 * The tests then send events through onEvent and read captions, colours, visibility, enabled state
 * and positions back from the tool's Controls. The executable name picks the profile, and the
 * profile with the protocol choice decides the caption and which of kAllPages show.
 */
#include "app/ServiceTool.h"
#include "eeprom/DiagnosisReportFormControls.h"
#include "eeprom/EEPLast10FormControls.h"
#include "eeprom/EEPParaFormControls.h"
#include "eeprom/EEPROMFormControls.h"
#include "eeprom/EEPRecordFormControls.h"
#include "firmware/FWUpgradeFormControls.h"
#include "link/ConfigFormControls.h"
#include "mainwindow/MainFormControls.h"
#include "mainwindow/MainFormPages.h"
#include "mainwindow/PasswordFormControls.h"
#include "platform/ExeInfo.h"
#include "platform/Time.h"
#include "sim/SimSetups.h"
#include "support/ExeInfoScope.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qv {
namespace {

// The ten tab sheets the page checks look at; shownPages() returns those of them that are visible.
const Control kAllPages[] = {mainwindow::ctl::TabSheetUR96,     mainwindow::ctl::TabSheet_BRCAN,
                             mainwindow::ctl::TabSheet_CAN_ENG, mainwindow::ctl::TabSheetKL,
                             mainwindow::ctl::TabSheetST,       mainwindow::ctl::TabSheetVM,
                             mainwindow::ctl::TabSheetEEP,      mainwindow::ctl::TabSheetQV,
                             mainwindow::ctl::TabSheetENG2,     mainwindow::ctl::TabSheet_EVT};

// Answers the main window's requests as a test wants, and records them.
struct RecordingGui : platform::GuiRequests {
  explicit RecordingGui(Controls& c) : controls(c) {}
  bool askYesNo(const QString&, const QString&) override { return false; }
  bool printWindow(Control form) override {
    printed.emplace_back(form);
    // Read during the print call, so the test sees the PRINT button's state while the print is
    // under way rather than after it.
    printButtonEnabledWhilePrinting = controls.enabled(mainwindow::ctl::SpdBtnPRINT);
    // The test's setting decides whether the print counts as done or cancelled.
    return confirmPrint;
  }
  QString chooseFileToOpen(const QString&) override { return {}; }
  void closeWindow(Control form) override { closed.emplace_back(form); }

  Controls& controls;
  bool confirmPrint = false;
  bool printButtonEnabledWhilePrinting = true;
  std::vector<Control> printed;
  std::vector<Control> closed;
};

// The program as a given executable name starts it, without a display.
class MainFormTest : public ::testing::Test {
 protected:
  // The earlier name's scope ends before the new one begins, and the name is set before the tool
  // is built because creation already shows it in status panel 3; an unreadable version block
  // gives an empty version text, so captions that add it end in "_".
  void start(const char* exeName, bool versionReadable = true) {
    exe.reset();
    exe.emplace(platform::ExeInfo{QStringLiteral("/opt/quvexa/"), QString::fromLatin1(exeName),
                                  versionReadable ? platform::versionBlockText() : QString()});
    tool = std::make_unique<app::ServiceTool>(sim::makeSimDriver(""));
    // The recorder holds the tool's own Controls, so it can read the PRINT button in the middle of
    // a call.
    gui = std::make_unique<RecordingGui>(tool->services.controls);
    tool->services.setGui(gui.get());
  }
  // gui is declared after tool and so is destroyed first; the tool's pointer to it is cleared
  // before that.
  void TearDown() override {
    if (tool) tool->services.setGui(nullptr);
  }
  Controls& controls() { return tool->services.controls; }
  std::set<Control> shownPages() {
    std::set<Control> shown;
    for (Control page : kAllPages) {
      if (controls().visible(page)) shown.insert(page);
    }
    return shown;
  }

  std::optional<test::ScopedExeInfo> exe;
  std::unique_ptr<app::ServiceTool> tool;
  std::unique_ptr<RecordingGui> gui;
};

// Creation alone, before the window is shown: only the EEP page is visible, PageControl2 is hidden
// at index 0, the executable name sits in panel 3 after three blanks, and Upgrade and BusHunt are
// hidden.
TEST_F(MainFormTest, CreationSetsTheFixedDefaults) {
  start("VELMO_ENG");
  Controls& c = controls();
  EXPECT_EQ(c.text(mainwindow::ctl::FormMain), "Quvexa BMS Monitor  ( UR96 ) ");
  EXPECT_EQ(c.color(mainwindow::ctl::FormMain), colour::Background);
  EXPECT_EQ(c.panel(mainwindow::ctl::StatusBarView, 3), "   VELMO_ENG");
  EXPECT_EQ(c.color(mainwindow::ctl::Shape_TX), colour::White);
  EXPECT_EQ(c.color(mainwindow::ctl::Shape_RX), colour::White);
  EXPECT_FALSE(c.visible(mainwindow::ctl::PageControl2));
  EXPECT_EQ(c.itemIndex(mainwindow::ctl::PageControl2), 0);
  EXPECT_EQ(shownPages(), std::set<Control>{mainwindow::ctl::TabSheetEEP});
  EXPECT_EQ(c.text(mainwindow::ctl::CheckBoxEEPROMErase), "");
  EXPECT_FALSE(c.enabled(mainwindow::ctl::Timer_300h_ON));
  for (Control cell : mainwindow::ctl::kCellEdits) EXPECT_EQ(c.text(cell), "0") << cell;
  EXPECT_EQ(c.text(mainwindow::ctl::EditT1), "");
  EXPECT_EQ(c.fontColor(mainwindow::ctl::SpdBtnConfigure), colour::Grey);
  EXPECT_FALSE(c.visible(mainwindow::ctl::SpdBtnUpgrade));
  EXPECT_FALSE(c.visible(mainwindow::ctl::SpdBtnBusHunt));
}

// FormShow and ResetLiveDisplay touch many of the window's controls; undeclared() lists each name
// used without a declaration, and the list must be empty.
TEST_F(MainFormTest, EveryNameTheWindowsUseIsDeclared) {
  start("VELMO_ENG");
  tool->FormMain.FormShow();
  tool->FormMain.ResetLiveDisplay();
  EXPECT_EQ(controls().undeclared(), std::vector<std::string>{});
}

// The handlers tell a run from an idle state by these captions, and the UR service buttons wait for the
// configuration dialog's Yes.
TEST_F(MainFormTest, TheButtonsStartAsTheirHandlersExpect) {
  start("VELMO_ENG");
  EXPECT_EQ(controls().text(mainwindow::ctl::SpdBtnRUN), "RUN");
  EXPECT_EQ(controls().text(mainwindow::ctl::SpdBtnLastChgDateGet), "READ");
  for (Control name : {mainwindow::ctl::SpdBtnSleep, mainwindow::ctl::SpdBtnDeepSleep, mainwindow::ctl::SpdBtnRTCSet,
                       mainwindow::ctl::SpdBtnSNGet, mainwindow::ctl::SpdBtnEEPROMEraseSet})
    EXPECT_FALSE(controls().enabled(name)) << name;
}

// The pages and caption each executable name gives when the main window is shown.
TEST_F(MainFormTest, ShowingTheWindowAppliesTheProfileOfTheExecutableName) {
  // The profile comes from the start of the name, case included: VELMO_LIT7 and VELMO_EVT_line2
  // match their profiles, while velmo_lit and quvexa are unknown and get the VELMO_XXX_ caption.
  // Lite and unknown names show none of the pages, EEP included, and add the version text; the
  // others keep the fixed caption whether the version is readable or not, with the CAN service
  // page only for ENG and EVT.
  const std::string design = "Quvexa BMS Monitor  ( UR96 ) ";
  const std::set<Control> eepOnly{mainwindow::ctl::TabSheetEEP};
  const std::set<Control> withCanService{mainwindow::ctl::TabSheetEEP, mainwindow::ctl::TabSheet_CAN_ENG};
  struct Case {
    const char* exeName;
    bool versionReadable;
    std::string caption;
    std::set<Control> pages;
  };
  const Case cases[] = {
      // clang-format off
      {"VELMO_LIT7", true, "VELMO_LIT_V1.0.4", {}},
      {"VELMO_LIT", false, "VELMO_LIT_", {}},
      {"velmo_lit", true, "VELMO_XXX_V1.0.4", {}},
      {"quvexa", false, "VELMO_XXX_", {}},
      {"VELMO_ENG", true, design, withCanService},
      {"VELMO_EVT_line2", true, design, withCanService},
      {"VELMO_DEBUG", true, design, eepOnly},
      {"VELMO_DIA", true, design, eepOnly},
      {"VELMO_EEP", false, design, eepOnly},
      // clang-format on
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.exeName);
    start(k.exeName, k.versionReadable);
    tool->FormMain.onEvent(mainwindow::ctl::FormMain, UiEvent::Show);
    EXPECT_EQ(controls().text(mainwindow::ctl::FormMain).toStdString(), k.caption);
    EXPECT_EQ(shownPages(), k.pages);
    EXPECT_FALSE(controls().visible(mainwindow::ctl::PageControl2));
    // The gui is detached and the tool destroyed before the next case starts a new one, as
    // TearDown does for the last.
    tool->services.setGui(nullptr);
    tool.reset();
  }
}

// Showing the window, then the protocol choice, then Yes: the pages and the caption each name ends with.
TEST_F(MainFormTest, TheProtocolChoiceAndYesShowTheProfilesPages) {
  // After the window is shown, Configure opens the dialog, a click on the protocol choice switches
  // the pages and Yes closes it. UR gives the UR96 and EEP pages to each name tried; CAN gives
  // BRCAN, with the CAN service page for LIT, ENG and EVT but not for an unknown name, DIA or EEP.
  const std::string design = "Quvexa BMS Monitor  ( UR96 ) ";
  const std::set<Control> urPages{mainwindow::ctl::TabSheetUR96, mainwindow::ctl::TabSheetEEP};
  const std::set<Control> canPages{mainwindow::ctl::TabSheet_BRCAN};
  const std::set<Control> canServicePages{mainwindow::ctl::TabSheet_BRCAN, mainwindow::ctl::TabSheet_CAN_ENG};
  struct Case {
    const char* exeName;
    bool versionReadable;
    int protocol;  // 0 "UR", 1 "CAN"
    std::string caption;
    std::set<Control> pages;
  };
  const Case cases[] = {
      {"VELMO_LIT", true, 0, "VELMO_LIT_V1.0.4", urPages},
      {"VELMO_LIT", false, 0, "VELMO_LIT_", urPages},
      {"VELMO_LIT", true, 1, "VELMO_LIT_V1.0.4", canServicePages},
      {"VELMO_lit", true, 0, "VELMO_XXX_V1.0.4", urPages},
      {"VELMO_lit", false, 1, "VELMO_XXX_", canPages},
      {"VELMO_ENG", true, 0, design, urPages},
      {"VELMO_ENG", true, 1, design, canServicePages},
      {"VELMO_EVT", true, 0, design, urPages},
      {"VELMO_EVT", true, 1, design, canServicePages},
      {"VELMO_DEBUG", true, 0, design, urPages},
      {"VELMO_DIA", true, 1, design, canPages},
      {"VELMO_EEP", false, 1, design, canPages},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.exeName) + (k.protocol == 0 ? " UR" : " CAN"));
    start(k.exeName, k.versionReadable);
    Controls& c = controls();
    tool->FormMain.onEvent(mainwindow::ctl::FormMain, UiEvent::Show);
    tool->FormMain.onEvent(mainwindow::ctl::SpdBtnConfigure, UiEvent::Click);

    c.setItemIndex(link::ctl::RadioGroup_Protocol, k.protocol);
    tool->FormConfig.onEvent(link::ctl::RadioGroup_Protocol, UiEvent::Click);
    EXPECT_EQ(shownPages(), k.pages) << "the choice switches the pages at once";
    EXPECT_FALSE(c.visible(mainwindow::ctl::PageControl2));

    // Index 3 is set before Yes so the check below tells a move to the first tab (UR) from an
    // index left alone (CAN).
    c.setItemIndex(mainwindow::ctl::PageControl2, 3);
    tool->FormConfig.onEvent(link::ctl::SpdBtnYES, UiEvent::Click);
    EXPECT_EQ(shownPages(), k.pages);
    EXPECT_EQ(c.text(mainwindow::ctl::FormMain).toStdString(), k.caption);
    EXPECT_TRUE(c.visible(mainwindow::ctl::PageControl2));
    EXPECT_TRUE(c.enabled(mainwindow::ctl::FormMain));
    EXPECT_FALSE(c.visible(link::ctl::FormConfig));
    EXPECT_EQ(c.itemIndex(mainwindow::ctl::PageControl2), k.protocol == 0 ? 0 : 3) << "UR selects the first tab";
    EXPECT_EQ(c.enabled(mainwindow::ctl::GroupBoxLastChgDate), k.protocol == 0);
    tool->services.setGui(nullptr);
    tool.reset();
  }
}

// PrintDateText writes month, day and year with leading zeros, so 7 March 2024 gives 03/07/2024;
// the label shows today's date in that form on the window's background colour.
TEST_F(MainFormTest, ShowingTheWindowDatesItAndTitlesTheChart) {
  start("VELMO_ENG");
  tool->FormMain.FormShow();
  EXPECT_EQ(mainwindow::PrintDateText(QDateTime(QDate(2024, 3, 7), QTime(9, 0))), "03/07/2024");
  EXPECT_EQ(controls().text(mainwindow::ctl::LabelPRINTDate), mainwindow::PrintDateText(platform::now()));
  EXPECT_EQ(controls().color(mainwindow::ctl::LabelPRINTDate), colour::Background);
  EXPECT_EQ(controls().text(mainwindow::ctl::Chart1), "---  SOC  ---");
}

// Each cell gauge follows only its own edit box: a number moves it, text that is no number or
// nothing leaves it where it was, and values past either end are held at 0 and 5000, even one too
// big for an int.
TEST_F(MainFormTest, GaugesAndBarsFollowTheNumbersOfTheirBoxes) {
  start("VELMO_ENG");
  Controls& c = controls();
  c.setText(mainwindow::ctl::EditVCell5, "3300");
  EXPECT_EQ(c.position(mainwindow::ctl::CGaugeVCell5), 3300);
  EXPECT_EQ(c.position(mainwindow::ctl::CGaugeVCell4), 0);
  c.setText(mainwindow::ctl::EditVCell5, "33x0");  // not a number: the gauge stays, nothing is thrown
  EXPECT_EQ(c.position(mainwindow::ctl::CGaugeVCell5), 3300);
  c.setText(mainwindow::ctl::EditVCell5, "");
  EXPECT_EQ(c.position(mainwindow::ctl::CGaugeVCell5), 3300);
  c.setText(mainwindow::ctl::EditVCell13, "99999999999");  // beyond the range, and beyond an int
  EXPECT_EQ(c.position(mainwindow::ctl::CGaugeVCell13), 5000);
  c.setText(mainwindow::ctl::EditVCell13, "-12");
  EXPECT_EQ(c.position(mainwindow::ctl::CGaugeVCell13), 0);

  // EditASOC drives the SOH bar and EditRSOC the SOC bar; with its maximum set to 200 the SOC bar
  // takes 150, and "n/a" leaves it there.
  c.setText(mainwindow::ctl::EditASOC, "97");
  c.setText(mainwindow::ctl::EditRSOC, "64");
  EXPECT_EQ(c.position(mainwindow::ctl::ProgressBarSOH), 97);
  EXPECT_EQ(c.position(mainwindow::ctl::ProgressBarSOC), 64);
  c.setMaximum(mainwindow::ctl::ProgressBarSOC, 200);  // the UR74 record counts in half percent
  c.setText(mainwindow::ctl::EditRSOC, "150");
  EXPECT_EQ(c.position(mainwindow::ctl::ProgressBarSOC), 150);
  c.setText(mainwindow::ctl::EditRSOC, "n/a");
  EXPECT_EQ(c.position(mainwindow::ctl::ProgressBarSOC), 150);
}

// Every value is first set to something other than its reset value, so each check proves
// ResetLiveDisplay wrote it: identity and temperature boxes empty, counts and cells "0", gauges
// and bars 0, flag boxes navy on the parent colour, and the current sign " - None - " on button
// face.
TEST_F(MainFormTest, ResettingTheLiveDisplayClearsEveryLiveValue) {
  start("VELMO_ENG");
  Controls& c = controls();
  const Control emptied[] = {mainwindow::ctl::EditFWID, mainwindow::ctl::EditFWVer, mainwindow::ctl::EditPDSN,
                             mainwindow::ctl::EditT1,   mainwindow::ctl::EditT2,    mainwindow::ctl::EditT3};
  const Control zeroed[] = {
      mainwindow::ctl::EditCycleCnt, mainwindow::ctl::EditDC,         mainwindow::ctl::EditFCC,
      mainwindow::ctl::EditRC,       mainwindow::ctl::EditPackVolt,   mainwindow::ctl::EditPackCurrent,
      mainwindow::ctl::EditTCC,      mainwindow::ctl::EditCellSeries, mainwindow::ctl::EditCellParallel,
      mainwindow::ctl::EditASOC,     mainwindow::ctl::EditRSOC,       mainwindow::ctl::EditVCell14,
      mainwindow::ctl::Edit_HVlot,   mainwindow::ctl::Edit_LVolt,     mainwindow::ctl::Edit_VoltDiff};
  for (Control name : emptied) c.setText(name, "x");
  for (Control name : zeroed) c.setText(name, "12");
  for (Control cell : mainwindow::ctl::kCellEdits) c.setText(cell, "3456");
  for (Control flag : mainwindow::ctl::kFlagEdits) {
    c.setColor(flag, colour::Red);
    c.setFontColor(flag, colour::White);
  }
  c.setText(mainwindow::ctl::EditCurrentSign, " Charging ");
  c.setColor(mainwindow::ctl::EditCurrentSign, colour::Red);

  tool->FormMain.ResetLiveDisplay();

  for (Control name : emptied) EXPECT_EQ(c.text(name), "") << name;
  for (Control name : zeroed) EXPECT_EQ(c.text(name), "0") << name;
  for (size_t i = 0; i < mainwindow::ctl::kCellEdits.size(); ++i) {
    EXPECT_EQ(c.text(mainwindow::ctl::kCellEdits[i]), "0");
    EXPECT_EQ(c.position(mainwindow::ctl::kCellGauges[i]), 0);
  }
  EXPECT_EQ(c.position(mainwindow::ctl::ProgressBarSOH), 0);
  EXPECT_EQ(c.position(mainwindow::ctl::ProgressBarSOC), 0);
  for (Control flag : mainwindow::ctl::kFlagEdits) {
    EXPECT_EQ(c.fontColor(flag), colour::Navy) << flag;
    EXPECT_EQ(c.color(flag), colour::Parent) << flag;
  }
  EXPECT_EQ(c.text(mainwindow::ctl::EditCurrentSign), " - None - ");
  EXPECT_EQ(c.color(mainwindow::ctl::EditCurrentSign), colour::ButtonFace);
}

TEST_F(MainFormTest, FrameButtons) {
  start("VELMO_ENG");
  Controls& c = controls();
  mainwindow::TFormMain& main = tool->FormMain;

  c.setVisible(mainwindow::ctl::PageControl2, true);
  // Configure hides PageControl2 and disables the main window, without hiding it, while the
  // configuration dialog shows.
  main.onEvent(mainwindow::ctl::SpdBtnConfigure, UiEvent::Click);
  EXPECT_FALSE(c.visible(mainwindow::ctl::PageControl2));
  EXPECT_FALSE(c.enabled(mainwindow::ctl::FormMain));
  EXPECT_TRUE(c.visible(link::ctl::FormConfig));

  // Made visible first so the test can see Upgrade hide it as the firmware window shows.
  c.setVisible(mainwindow::ctl::FormMain, true);
  main.onEvent(mainwindow::ctl::SpdBtnUpgrade, UiEvent::Click);
  EXPECT_FALSE(c.visible(mainwindow::ctl::FormMain));
  EXPECT_TRUE(c.visible(firmware::ctl::FormFWUpgrade));

  // The three frame buttons turn blue under the mouse and grey again when it leaves; Exit takes
  // the window text colour instead.
  for (Control button :
       {mainwindow::ctl::SpdBtnConfigure, mainwindow::ctl::SpdBtnBusHunt, mainwindow::ctl::SpdBtnUpgrade}) {
    main.onEvent(button, UiEvent::MouseEnter);
    EXPECT_EQ(c.fontColor(button), colour::Blue) << button;
    main.onEvent(button, UiEvent::MouseLeave);
    EXPECT_EQ(c.fontColor(button), colour::Grey) << button;
  }
  main.onEvent(mainwindow::ctl::SpdBtnExit, UiEvent::MouseEnter);
  EXPECT_EQ(c.fontColor(mainwindow::ctl::SpdBtnExit), colour::WindowText);

  // Exit turns the timer off and asks the gui to close the main window, once.
  c.setEnabled(mainwindow::ctl::Timer_300h_ON, true);
  main.onEvent(mainwindow::ctl::SpdBtnExit, UiEvent::Click);
  EXPECT_FALSE(c.enabled(mainwindow::ctl::Timer_300h_ON));
  EXPECT_EQ(gui->closed, std::vector<Control>{mainwindow::ctl::FormMain});
}

// Once cancelled, once confirmed: in both the button is off during printWindow; a cancel enables
// it at once, a confirmed print keeps it off until the pause timer's event, which also turns the
// timer off.
TEST_F(MainFormTest, PrintingHoldsTheButtonOffUntilItIsDone) {
  start("VELMO_ENG");
  for (bool confirm : {false, true}) {
    gui->confirmPrint = confirm;
    tool->FormMain.onEvent(mainwindow::ctl::SpdBtnPRINT, UiEvent::Click);
    EXPECT_FALSE(gui->printButtonEnabledWhilePrinting);
    if (confirm) {
      // Printed: PDF stays off for the pause, which its timer ends without the GUI thread waiting for it.
      EXPECT_FALSE(controls().enabled(mainwindow::ctl::SpdBtnPRINT));
      EXPECT_TRUE(controls().enabled(mainwindow::ctl::printPauseTimer));
      tool->FormMain.onEvent(mainwindow::ctl::printPauseTimer, UiEvent::Timer);
      EXPECT_FALSE(controls().enabled(mainwindow::ctl::printPauseTimer));
    }
    EXPECT_TRUE(controls().enabled(mainwindow::ctl::SpdBtnPRINT)) << "cancelled or printed, PDF is enabled again";
  }
  EXPECT_EQ(gui->printed, (std::vector<Control>{mainwindow::ctl::FormMain, mainwindow::ctl::FormMain}));
}

// tool->windows() gives the nine forms in this order, and creation leaves all of them hidden.
TEST_F(MainFormTest, TheNineWindowsComeInTheirOrder) {
  start("VELMO_ENG");
  std::vector<Control> names;
  for (FormLogic* w : tool->windows()) names.emplace_back(w->form().name);
  EXPECT_EQ(names, (std::vector<Control>{mainwindow::ctl::FormMain, link::ctl::FormConfig,
                                         mainwindow::passwordCtl::FormPassWord, firmware::ctl::FormFWUpgrade,
                                         eeprom::eepromCtl::FormEEPROM, eeprom::diagnosisReportCtl::FormDiagnosisReport,
                                         eeprom::last10Ctl::FormEEPLast10, eeprom::recordCtl::FormEEP_Record,
                                         eeprom::paraCtl::Form_EEP_PARA}));
  for (Control name : names) EXPECT_FALSE(controls().visible(name)) << name;
}

}  // namespace
}  // namespace qv
