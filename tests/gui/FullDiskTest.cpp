// Every file the program writes, on a disk that takes no more (a file size limit on the test's own process): the
// files written before stay byte for byte, nothing half written is left beside them, and the operator is told.

#include "app/WindowedTool.h"
#include "commands/CanBarcodeCommands.h"
#include "eeprom/EEPROMFormControls.h"
#include "eeprom/EepSave.h"
#include "link/Profiles.h"
#include "mainwindow/EvtIni.h"
#include "mainwindow/MainFormControls.h"
#include "mainwindow/MonitorLog.h"
#include "mainwindow/Unit3Password.h"
#include "platform/ExeInfo.h"
#include "platform/Time.h"
#include "production/FunctionTestReport.h"
#include "sim/SimSetups.h"
#include "support/CurrentFolder.h"
#include "support/FileSizeLimit.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QPrinter>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace qv::app {
namespace {

namespace mw = mainwindow;
namespace e = eeprom::eepromCtl;

// The fixture fixes the clock to this value, so everything the program derives from the current
// time is the same for the earlier write and the failing one.
const QDateTime kStamp(QDate(2018, 7, 3), QTime(14, 5, 9));

// Points the executable's folder at a fresh current folder and fixes the clock before the program
// is built, so each file the program writes lands under folder_. The destructor undoes both in
// reverse order.
class FullDisk : public ::testing::Test {
 protected:
  FullDisk() {
    previous_ = platform::exeInfo();
    // The executable's folder and the current folder are one folder of the test's own.
    platform::setExeInfo({folder_.path() + "/", QStringLiteral("VELMO_ENG")});
    platform::setFixedNow(kStamp);
    program = std::make_unique<WindowedTool>(sim::makeSimDriver(""));
    program->showMainWindow();
  }
  ~FullDisk() override {
    // The program is destroyed first, so nothing it owns runs after the clock and executable info
    // are restored.
    program.reset();
    platform::setFixedNow(QDateTime());
    platform::setExeInfo(previous_);
  }
  Controls& controls() { return program->tool.services.controls; }

  // Every file under the folder, hidden ones included, with its bytes.
  std::map<QString, QByteArray> files() const {
    std::map<QString, QByteArray> all;
    // Hidden and system files are included, so a leftover temporary file would show up in the
    // comparison.
    QDirIterator it(folder_.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile f(path);
      // Keys are paths relative to the folder. A file that cannot be opened is recorded as
      // "<unread>", so it still counts as present.
      all[path.mid(folder_.path().size())] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unread>");
    }
    return all;
  }

  QString path(const QString& name) const { return folder_.path() + "/" + name; }

  test::ScopedCurrentFolder folder_;
  std::unique_ptr<WindowedTool> program;
  // A member rather than a local, so the monitor-log row's setup, room and write steps all reach
  // the same log.
  std::unique_ptr<mw::MonitorLog> log;

 private:
  platform::ExeInfo previous_;
};

TEST_F(FullDisk, AFailedWriteKeepsTheEarlierFilesAndTellsTheOperator) {
  // Every relative path the rows write depends on the folder having been entered.
  ASSERT_TRUE(folder_.entered());
  struct Row {
    const char* file;
    std::function<void()> earlier;  // what was written before the disk filled
    std::function<rlim_t()> room;   // what the disk still takes, in bytes of one file
    std::function<void()> write;    // the program writes again
    std::function<bool()> told;     // the operator reads that it failed
  };
  // A limit of 16 bytes per file, for rows with no earlier file to grow.
  const auto little = [] { return rlim_t{16}; };
  auto& tool = program->tool;
  QString protectLogError;
  production::ReportWritten report;
  std::atomic<int> printed{0};
  gui::WidgetGui::PrintReport printReport;
  const Row rows[] = {
      {"EVT.ini, the barcode choice",
       [&] {
         ASSERT_TRUE(test::ScopedCurrentFolder::write(mw::kEvtIniFile, "[Set]\r\nBarcodeModeENG=0\r\n"));
         // The status panel is cleared first, so the check sees the message this write leaves, not
         // an earlier one.
         controls().setPanel(mw::ctl::StatusBarView, 2, QString());
       },
       little,
       [&] {
         controls().setItemIndex(mw::ctl::RadioGroupBarcodeSelect, 1);
         tool.canBarcodes.RadioGroupBarcodeSelectClick();
       },
       [&] { return controls().panel(mw::ctl::StatusBarView, 2) == commands::kEvtIniNotWrittenText; }},
      {"SafeInfo.ini, the unlock",
       [&] {
         ASSERT_TRUE(test::ScopedCurrentFolder::write(mw::kSafeInfoFile, "[SafeInfo]\r\nKey=old\r\n"));
         controls().setPanel(mw::ctl::StatusBarView, 2, QString());
       },
       little, [&] { EXPECT_FALSE(mw::UnlockEngineeringMode(controls())); },
       [&] { return controls().panel(mw::ctl::StatusBarView, 2) == mw::kSafeInfoNotWrittenText; }},
      {"the EEPROM save's pages",
       [&] {
         controls().setItems(e::MemoEEPHeader, {"Header line one", "Header line two"});
         controls().setItems(e::MemoEEPProtect, {"Protect line"});
         controls().setItems(e::MemoEEPNormalLEAD, {"LEAD line"});
         controls().setItems(e::MemoEEPNormalLAST, {"LAST line"});
         controls().setEnabled(e::BitBtnEEPSave, true);
         tool.FormEEPROM.BitBtnEEPSaveClick();
         // The first save must succeed, so that there are saved pages for the failed save to leave
         // alone.
         ASSERT_TRUE(controls().text(e::LabelEEPSaveResult).startsWith("Saved in "));
       },
       little, [&] { tool.FormEEPROM.BitBtnEEPSaveClick(); },
       [&] { return controls().text(e::LabelEEPSaveResult).startsWith("Save failed: cannot write "); }},
      {"the protect log", [&] { ASSERT_NE(eeprom::CreateProtectLog(link::ExeDirectory(), kStamp), nullptr); }, little,
       [&] { EXPECT_EQ(eeprom::CreateProtectLog(link::ExeDirectory(), kStamp, &protectLogError), nullptr); },
       [&] { return protectLogError.contains(QStringLiteral("cannot write")); }},
      {"the Function Test report",
       [&] {
         ASSERT_TRUE(production::WriteTestReport(folder_.path(), "W1", "B1", kStamp, "PASS",
                                                 {"the first line of the report", "the second line"})
                         .ok);
       },
       little,
       [&] {
         report = production::WriteTestReport(folder_.path(), "W1", "B1", kStamp, "PASS",
                                              {"the first line of the report", "the second line"});
       },
       [&] { return !report.ok; }},
      {"the monitor log",
       [&] {
         controls().setPanel(mw::ctl::StatusBarView, 2, QString());
         // The log is created and given one line before any limit, so its size can set the limit.
         log = mw::CreateMonitorLog(true, controls());
         ASSERT_NE(log, nullptr);
         mw::WriteMonitorLogLine(log.get(), controls());
       },
       [&] { return static_cast<rlim_t>(QFileInfo(log->path()).size()) + 20; },
       [&] {
         controls().setText(mw::ctl::EditVCell1, "3311");
         mw::WriteMonitorLogLine(log.get(), controls());
       },
       [&] { return controls().panel(mw::ctl::StatusBarView, 2) == mw::kMonitorLogStoppedText; }},
      {"the PDF", [&] { ASSERT_TRUE(test::ScopedCurrentFolder::write("main.pdf", "%PDF-1.4 an earlier page")); },
       little,
       [&] {
         // A shared printer, because the worker keeps it while it prints.
         auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
         printer->setOutputFormat(QPrinter::PdfFormat);
         printer->setOutputFileName(path("main.pdf"));
         // The report callback copies the result and counts its calls. The step waits until it has
         // run once, so told() reads a finished report.
         ASSERT_TRUE(program->gui.printWindowOnWorker(mw::ctl::FormMain, printer, [&](const auto& r) {
           printReport = r;
           ++printed;
         }));
         ASSERT_TRUE(test::waitForProcessingEvents([&] { return printed.load() == 1; }));
       },
       [&] {
         // The box is shown on the GUI thread once the worker has said so.
         return !printReport.printed && printReport.error.contains(QStringLiteral("cannot write")) &&
                test::waitForProcessingEvents([] {
                  for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (w->objectName() == QLatin1String("PrintFailureBox") && w->isVisible()) return true;
                  }
                  return false;
                });
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    // An ASSERT inside a lambda returns only from that lambda, so this fatal-failure check is what
    // stops the test when a setup fails.
    row.earlier();
    if (::testing::Test::HasFatalFailure()) return;
    // The snapshot is taken after setup, so the write must leave exactly these files with these
    // bytes.
    const std::map<QString, QByteArray> before = files();
    {
      // The limit holds only inside this block, so the comparison, told() and the next row's setup
      // all run without it.
      test::ScopedFileSizeLimit full(row.room());
      // If the limit could not be set, the row would not be writing to a full disk.
      ASSERT_TRUE(full.active());
      row.write();
    }
    EXPECT_TRUE(files() == before) << "the earlier files, byte for byte, and nothing beside them";
    // told() runs after the limit is lifted; for the PDF it also waits for the failure box on the
    // GUI thread.
    EXPECT_TRUE(row.told());
  }
}

}  // namespace
}  // namespace qv::app
