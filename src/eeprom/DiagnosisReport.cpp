/*
 * Reads a diagnosis report from a pack on the read's worker and writes it into the report window's
 * labels. ReadReportWorker raises the run flag and runs ReadDiagnosisReport inside the command
 * runner. The read then calls its steps in a fixed order: clear, detect the variant, count the
 * lists, then the record, the cells, the cell type, the totals, the fixture tests, the header
 * items and the ratings, and last the two history lists. Each ask waits for its answer and then
 * takes the stored value back from the shared report record, header or list buffers. The run flag
 * is checked between steps, and a step that finds it down ends the read.
 */
#include "eeprom/DiagnosisReport.h"

#include "commands/FixtureCommands.h"
#include "eeprom/DiagnosisReportFormControls.h"
#include "eeprom/ReportDates.h"
#include "eeprom/UnitDiagnosisReport2.h"
#include "link/AdapterFrames.h"
#include "link/PackFrames.h"
#include "link/PackMessages.h"
#include "mainwindow/CellSpread.h"
#include "mainwindow/MainFormControls.h"
#include "mainwindow/Monitor.h"
#include "mainwindow/Ur96Record.h"
#include "platform/Time.h"

#include <algorithm>

namespace qv::eeprom {

namespace ctl = mainwindow::ctl;
namespace msg = link::msg;
namespace r = diagnosisReportCtl;

namespace {

// READ stays off for the whole read; at its end READ and PDF come back before the command set, which marks the
// read's end. The waits after a failed open are kept.
const commands::UrCommandShape kReadShape{
    .worker = "ReadReportWorker",
    .buttons = {ctl::BitBtnPrintReportRead},
    .closeAfterFailedOpen = true,
    .sleepAfterCloseMs = 200,
    .onAtEnd = {ctl::BitBtnPrint},
};

// The payload of every plain question sent by ask: three zero bytes, together with the message ID
// and index.
constexpr std::array<uint8_t, 3> kNoData{0, 0, 0};
constexpr int kReportWindowHeight = 986;

// A zero-terminated field's text, never past the field.
template <size_t N>
QString fieldText(const std::array<char, N>& field) {
  return QString::fromLatin1(mainwindow::evtText(field));
}

// The parts are not zero-padded, so month 4 and day 9 give year-4-9, not year-04-09.
QString dateText(const ReportDate& d) {
  return QString::number(d.year) + "-" + QString::number(d.month) + "-" + QString::number(d.day);
}

// One question and its answer: a true result when the answer to (id, index) was accepted.
bool ask(link::Link& link, uint16_t id, uint16_t index, int waitMs) {
  // The question is sent, then waitMs gives the pack time to answer, and only an answer with the
  // same ID and index is accepted; the caller takes the answered value from the shared state
  // afterwards.
  link::SendPackCommand(link, id, index, kNoData, 0);
  platform::sleepMs(waitMs);
  return link::ReceivePackAnswerTo(link, id, index);
}

// Like ask, but the question carries `value` through SendPackCommand24; every caller in this file
// passes 0.
bool ask24(link::Link& link, uint16_t id, uint16_t index, uint32_t value, int waitMs) {
  link::SendPackCommand24(link, id, index, value, 0);
  platform::sleepMs(waitMs);
  return link::ReceivePackAnswerTo(link, id, index);
}

}  // namespace

// Resets only the fields that a report read asks for; the barcode tail, week and expiry fields are
// written by ShowModelRatings and are left as they are here.
void ClearReportReadFields(mainwindow::ReportRecord& report) {
  report.firmwareId = {};
  report.cellType = {};
  report.designCapacity = 0;
  report.cellsInSeries = 0;
  report.cellsInParallel = 0;
  report.cycleCount = 0;
  report.stateOfCharge = 0;
  report.packCurrent = 0;
  report.protectionFlags = 0;
  report.fullChargeCapacity = 0;
  report.packVoltage = 0;
  report.t1 = 0;
  report.cellVoltages = {};
  report.maxCellVoltage = 0;
  report.minCellVoltage = 0;
  report.chargeEventTotal = 0;
  report.dischargeEventTotal = 0;
  report.totalChargeCapacity = 0;
}

DiagnosisReport::DiagnosisReport(platform::Services& services, link::Link& link, mainwindow::MainState& state,
                                 EepromRecords& records, commands::UrCommandRunner::StartWorker start)
    : controls_(services.controls),
      services_(services),
      state_(state),
      records_(records),
      runner_(link, std::move(start)) {}

void DiagnosisReport::BitBtnPrintReportReadClick() {
  // The runner follows kReadShape, so READ stays off until the worker's clean-up.
  runner_.Start(kReadShape, [this] { ReadReportWorker(); });
}

void DiagnosisReport::ReadReportWorker() {
  runner_.Run(kReadShape, [this](link::Link& link) {
    // The flag is raised before the read so that its steps go on; every later step checks it, and
    // a lowered flag ends the read.
    state_.RunFlag.set(1);
    ReadDiagnosisReport(link);
  });
  // This wait comes after the runner's close and clean-up, still on the worker thread.
  platform::sleepMs(500);
}

void DiagnosisReport::BitBtnPrintClick() {
  // The operator reads the report first; closing the window offers the print dialog.
  controls_.setVisible(r::FormDiagnosisReport, true);
  services_.gui().showModal(r::FormDiagnosisReport, kReportWindowHeight);
  services_.gui().printWindow(r::FormDiagnosisReport);
}

void DiagnosisReport::ClearDiagnosisReport() {
  // Both history structures go back to their defaults, so the next read's analysis starts with no
  // earlier records.
  history_ = {};
  historyLabels_ = {};
  ClearReportLabels(controls_);
}

void DiagnosisReport::stepProgress() {
  // The bar is held at its maximum, so steps beyond the planned count (for instance a list count
  // that grows between ReadListCounts and AnalyzeRecords) never push it past the end.
  const int next = controls_.position(ctl::ProgressBarEEPRead) + 1;
  controls_.setPosition(ctl::ProgressBarEEPRead, std::min(next, controls_.maximum(ctl::ProgressBarEEPRead)));
}

void DiagnosisReport::ReadDiagnosisReport(link::Link& link) {
  StartReportRead();
  const uint8_t variant = DetectReportVariant(link);
  // A UR74 pack has no report: the read ends at once, without the stopped read's wait.
  if (variant == mainwindow::kVariantUr74) return;
  // The counts come before any other step so that the progress bar's maximum is set before the
  // first stepProgress.
  ReadListCounts(link);
  // A step that finds the run flag down ends the read, after the wait of a stopped read.
  const auto stop = [] { platform::sleepMs(100); };
  // These four run in this order, and the first false skips the rest; `return stop()` waits 100 ms
  // and ends the read.
  if (!ReadReportRecord(link) || !ShowReportRecord() || !ReadCellSpread(link) || !ReadCellType(link)) return stop();
  ReadEventTotals(link);
  records_.zeroAll();
  // A STOP during the charge-voltage test ends the read here, before the header items and the
  // history.
  if (!ReadFixtureTests(link)) return stop();
  ReadReportHeaderItems(link);
  stepProgress();
  // Ratings, barcode and dates are shown only for a UR96 pack; any other variant except UR74 goes
  // on without them.
  if (variant == mainwindow::kVariantUr96) ShowModelRatings();
  // The history state is started from the report record before any list record is analyzed, and
  // LEAD is analyzed before LAST.
  state_.report.with([&](mainwindow::ReportRecord& rep) { StartHistoryRead(rep, history_); });
  AnalyzeRecords(link, EepList::Lead);
  AnalyzeRecords(link, EepList::Last);
  platform::sleepMs(100);
}

void DiagnosisReport::StartReportRead() {
  platform::sleepMs(500);
  ClearDiagnosisReport();
  state_.report.with(ClearReportReadFields);
  // The three cell buttons are disabled for the read; nothing in this file enables them again.
  for (Control button : {ctl::BitBtnCellRPrarmLoad, ctl::BitBtnRCellmOmhAdjust, ctl::BitBtnWCellmOmhAdjust})
    controls_.setEnabled(button, false);
  controls_.setPosition(ctl::ProgressBarEEPRead, 0);
}

uint8_t DiagnosisReport::DetectReportVariant(link::Link& link) {
  state_.DetectedUrVariant = mainwindow::kVariantNone;
  const uint8_t variant = mainwindow::DetectUrVariant(link, state_.RunFlag);
  state_.DetectedUrVariant = variant;
  // Status panel 1 changes only for UR74 and UR96; any other result leaves its text as it was.
  if (variant == mainwindow::kVariantUr74) controls_.setPanel(ctl::StatusBarView, 1, QStringLiteral(" UR74 Mode "));
  if (variant == mainwindow::kVariantUr96) controls_.setPanel(ctl::StatusBarView, 1, QStringLiteral(" UR96 Mode "));
  return variant;
}

void DiagnosisReport::ReadListCounts(link::Link& link) {
  // The list counts, for the progress bar: a count that does not come is 0, not what an earlier read left.
  records_.zeroBlock(EepList::Lead);
  // Both counts are zeroed first, so a count that is never answered reads 0 rather than a value
  // from an earlier read.
  records_.zeroBlock(EepList::Last);
  // Up to 10 tries, each a 50 ms answer wait plus a 50 ms pause after a miss, so about one second
  // at most.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (ask24(link, msg::kEepLeadCount, 0, 0, 50)) break;
    platform::sleepMs(50);
  }
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (ask24(link, msg::kEepLastCount, 0, 0, 50)) break;
    platform::sleepMs(50);
    // Unlike the LEAD loop, this one also stops once LAST's count is above 0, even when this try's
    // answer was not accepted.
    if (records_.count(EepList::Last) > 0) break;
  }
  // One step each for the record, the cells and the header items, one for every record of the two lists.
  const uint32_t records = records_.count(EepList::Lead) + records_.count(EepList::Last);
  // The bar gets three steps (record, cells, header items) plus one per record; for example, LEAD
  // 20 and LAST 5 give a maximum of 28. The sum is capped at INT32_MAX so it fits the bar's int.
  controls_.setMaximum(ctl::ProgressBarEEPRead, static_cast<int>(std::min<uint32_t>(records + 3, INT32_MAX)));
}

bool DiagnosisReport::ReadReportRecord(link::Link& link) {
  // Up to five tries, each a UR96 query, a 200 ms wait and a read of its answer; a fifth failure
  // lowers the run flag, and the check after the loop turns that, or a STOP, into false.
  for (int attempt = 1; attempt <= 5; ++attempt) {
    link::SendUr96Query(link);
    platform::sleepMs(200);
    if (mainwindow::ReadUr96Record(link, controls_, state_)) break;
    if (attempt == 5) state_.RunFlag.set(0);
    platform::sleepMs(100);
  }
  if (!state_.RunFlag.running()) return false;
  stepProgress();
  return true;
}

bool DiagnosisReport::ShowReportRecord() {
  // One snapshot, so that every label below shows the same state of the record.
  const mainwindow::ReportRecord read = state_.report.snapshot();
  const QString today = platform::now().toString(QStringLiteral("yyyy-MM-dd"));
  controls_.setText(r::Label_DateNow, today);
  controls_.setText(r::Label_ModelName, fieldText(read.firmwareId));
  controls_.setText(r::Label_DC, QString::number(read.designCapacity) + " mAh");
  controls_.setText(r::Label_CellCfg,
                    QString::number(read.cellsInSeries) + "S" + QString::number(read.cellsInParallel) + "P");
  // The read-out date repeats today's label rather than asking the clock a second time.
  controls_.setText(r::Label_ReadOutDate, controls_.text(r::Label_DateNow));
  controls_.setText(r::Label_ReadOutTime, platform::now().toString(QStringLiteral("HH:mm:ss")));
  controls_.setText(r::Label_CycleCnt, QString::number(read.cycleCount));
  controls_.setText(r::Label_PSOC, QString::number(read.stateOfCharge) + " %");
  controls_.setText(r::Label_ChgDsgCurrentmA, QString::number(read.packCurrent) + " mA");
  controls_.setText(r::Label_PackVoltage, QString::number(read.packVoltage) + " mV");
  controls_.setText(r::Label_FCC, QString::number(read.fullChargeCapacity) + " mAh");
  controls_.setText(r::Label_T1, QString::number(read.t1) + " Deg. C");
  // The run flag is checked both before and after the protection-flag text, so a STOP at either
  // point skips the rest of the read.
  if (!state_.RunFlag.running()) return false;

  controls_.setText(r::Label_ProtectFlag, ProtectionFlagText(read.protectionFlags));
  if (!state_.RunFlag.running()) return false;
  platform::sleepMs(50);
  return true;
}

bool DiagnosisReport::ReadCellSpread(link::Link& link) {
  for (uint16_t index = 1; index <= 4; ++index) {
    // Indexes 1 to 4 are asked with 100 ms each; the asks' results are not checked, only the run
    // flag after each one.
    ask(link, msg::kCellVoltages, index, 100);
    if (!state_.RunFlag.running()) return false;
  }
  // No series count reaches past the cells the record holds.
  const auto [highest, lowest] = state_.report.with([](mainwindow::ReportRecord& rep) {
    // A series count larger than the voltage array is cut to the array's size, so the max and min
    // never scan past it.
    const auto n = std::min<uint32_t>(rep.cellsInSeries, static_cast<uint32_t>(rep.cellVoltages.size()));
    rep.maxCellVoltage = static_cast<uint16_t>(mainwindow::MaxOfU32(rep.cellVoltages.data(), n));
    rep.minCellVoltage = static_cast<uint16_t>(mainwindow::MinOfU32(rep.cellVoltages.data(), n));
    return std::pair{rep.maxCellVoltage, rep.minCellVoltage};
  });
  controls_.setText(r::Label_MaxCellVolt, QString::number(highest) + " mV");
  controls_.setText(r::Label_MinCellVolt, QString::number(lowest) + " mV");
  // The imbalance is worked out in int; for example, highest 4150 and lowest 4100 give 50 mV.
  controls_.setText(r::Label_CellImbalance, QString::number(int{highest} - int{lowest}) + " mV");
  if (!state_.RunFlag.running()) return false;
  stepProgress();
  return true;
}

bool DiagnosisReport::ReadCellType(link::Link& link) {
  for (uint16_t index = 1; index <= 2; ++index) {
    // The cell type comes in two 8-byte parts, indexes 1 and 2, which HandleEepHeaderBattery
    // stores at offsets 0 and 8 of the record's cellType; the label shows whatever parts arrived.
    ask(link, msg::kEepCellType, index, 50);
    platform::sleepMs(10);
  }
  controls_.setText(r::Label_CellType, fieldText(state_.report.snapshot().cellType));
  return state_.RunFlag.running();
}

void DiagnosisReport::ReadEventTotals(link::Link& link) {
  // Each total is asked once; a missed answer leaves the value that ClearReportReadFields zeroed
  // at the start.
  ask(link, msg::kEepChargeStartTotal, 0, 50);
  platform::sleepMs(50);
  const QString charges = QString::number(state_.report.snapshot().chargeEventTotal) + " times";
  controls_.setText(r::Label_TotalChgEvtCnt, charges);
  // The warranty-count label shows the charge total here; ReadReportHeaderItems may write it
  // again.
  controls_.setText(r::Label_TotalWarrantyCnt, charges);
  ask(link, msg::kEepDischargeStartTotal, 0, 50);
  platform::sleepMs(50);
  const mainwindow::ReportRecord totals = state_.report.snapshot();
  controls_.setText(r::Label_TotalDsgEvtCnt, QString::number(totals.dischargeEventTotal) + " times");
  controls_.setText(r::Label_ReportTotalCC, QString::number(totals.totalChargeCapacity) + " mA");
}

bool DiagnosisReport::ReadFixtureTests(link::Link& link) {
  // Only the charge-voltage test lets a STOP end the read; the discharge-voltage test's result is
  // ignored.
  if (!readFixtureVoltage(link, ctl::EditChgVolt, commands::ReadFixtureChgVolt, r::LabelTestChgVolt, true))
    return false;
  // Each current label copies the main window's pack-current text as it stands after the voltage
  // read just before it.
  controls_.setText(r::LabelTestChgCurrent, controls_.text(ctl::EditPackCurrent) + " mA");
  readFixtureVoltage(link, ctl::EditDsgVolt, commands::ReadFixtureDsgVolt, r::LabelTestDsgVolt, false);
  controls_.setText(r::LabelTestDsgCurrent, controls_.text(ctl::EditPackCurrent) + " mA");
  commands::TestSocIndicatorVoltage(link, {r::LabelTestSOCVolt, r::LabelTestDsgVolt, r::LabelTestResultDsgVolt});
  return true;
}

bool DiagnosisReport::readFixtureVoltage(link::Link& link, Control edit, bool (*read)(link::Link&, bool*),
                                         Control label, bool stopTest) {
  // The box's own text is kept and the box emptied, so a non-empty box after a read means that
  // this read wrote it.
  const QString kept = controls_.text(edit);
  controls_.setText(edit, QString());
  // Up to three reads, 300 ms apart, stopping at the first one that fills the box.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) platform::sleepMs(300);
    read(link, nullptr);
    if (!controls_.text(edit).isEmpty()) break;
  }
  // A STOP meanwhile still gives the box its text back.
  const bool stopped = stopTest && !state_.RunFlag.running();
  // The label is written only when a reading came and the run was not stopped; otherwise it keeps
  // its earlier text.
  if (!stopped && !controls_.text(edit).isEmpty()) controls_.setText(label, controls_.text(edit) + " mV");
  controls_.setText(edit, kept);
  return !stopped;
}

void DiagnosisReport::ReadReportHeaderItems(link::Link& link) {
  // The header byte count is asked up to 10 times, with 50 ms after each miss.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (ask24(link, msg::kEepHeaderCount, 0, 0, 50)) break;
    platform::sleepMs(50);
  }
  // A byte count of 0 skips the header's totals and barcode, and the labels written below are left
  // as they were.
  if (records_.header().header.byteCount == 0) return;

  // The flag is raised again for this block. A STOP inside the lambda only returns from the
  // lambda, so the three labels after it are still written from what the record holds.
  state_.RunFlag.set(1);
  [&] {
    ask(link, msg::kEepChargeStartTotal, 0, 50);
    platform::sleepMs(50);
    if (!state_.RunFlag.running()) return;
    ask(link, msg::kEepDischargeStartTotal, 0, 50);
    if (!state_.RunFlag.running()) return;
    for (int pass = 0; pass < 3; ++pass) {
      int answered = 0;
      // Each pass asks all four barcode parts at 100 ms each and counts the accepted answers. A
      // pass with all four ends the retries; otherwise it waits 300 ms, for at most three passes.
      for (uint16_t part = 1; part <= 4; ++part) answered += ask(link, msg::kEepBarcode, part, 100) ? 1 : 0;
      if (answered == 4) break;
      platform::sleepMs(300);
    }
  }();
  const mainwindow::ReportRecord totals = state_.report.snapshot();
  // These labels overwrite the totals that ReadEventTotals showed; the charge and discharge labels
  // lose their " times" suffix, while the warranty label keeps it.
  controls_.setText(r::Label_TotalChgEvtCnt, QString::number(totals.chargeEventTotal));
  controls_.setText(r::Label_TotalDsgEvtCnt, QString::number(totals.dischargeEventTotal));
  controls_.setText(r::Label_TotalWarrantyCnt, QString::number(totals.chargeEventTotal) + " times");
}

void DiagnosisReport::ShowModelRatings() {
  const QByteArray model = mainwindow::evtText(state_.report.snapshot().firmwareId);
  // Rated models get fixed rating texts; for other models those labels keep what they show.
  if (IsRatedModel(model)) {
    controls_.setText(r::Label_MaxCghCurrent, QStringLiteral("6.0 A"));
    controls_.setText(r::Label_MaxChgVoltage, QStringLiteral("42.0 V"));
    controls_.setText(r::Label_MaxDsgCurrentA, QStringLiteral("20 A"));
    controls_.setText(r::Label_PulseDsgCurrentA, QStringLiteral("35 A"));
    controls_.setText(r::Label_PulseDsgDurationSec, QStringLiteral("3 sec"));
  }
  controls_.setText(r::Label_WarrantyCycle, WarrantyText(model, state_.CellDesignCapacity.load()));
  controls_.setText(r::Label_MFTName, QStringLiteral("Orlenza"));

  // The barcode comes from the header record's barcode field, cut at its terminator.
  const QByteArray barcode = mainwindow::evtText(records_.header().barcode);
  controls_.setText(r::Label_Barcode, QString::fromLatin1(barcode));
  const BarcodeDates dates = DatesFromBarcode(barcode);
  state_.report.with([&](mainwindow::ReportRecord& rep) {
    rep.barcodeTail = {};
    // The tail is cleared first and at most eight of its characters are copied, so a shorter tail
    // leaves zeros after it.
    std::copy_n(dates.tail.constData(), std::min<qsizetype>(dates.tail.size(), 8), rep.barcodeTail.begin());
    rep.week = dates.week;
    // Without an expiry date, the record keeps the expiry fields it already had.
    if (!dates.expiry) return;
    rep.expiryYear = static_cast<uint16_t>(dates.expiry->year);
    // The year offset is cut to a byte; for example, 2031 gives 31.
    rep.expiryYearOffset = static_cast<uint8_t>(dates.expiry->year - 2000);
    rep.expiryMonth = static_cast<uint8_t>(dates.expiry->month);
    rep.expiryDay = static_cast<uint8_t>(dates.expiry->day);
  });
  // Both dates are shown only when both came out of the barcode; otherwise the two labels keep
  // their text.
  if (!dates.manufacture || !dates.expiry) return;
  controls_.setText(r::Label_MftDate, dateText(*dates.manufacture));
  controls_.setText(r::Label_ExpDate, dateText(*dates.expiry));
}

void DiagnosisReport::AnalyzeRecords(link::Link& link, EepList list) {
  // Only LEAD empties the first-full-charge label, so LAST's records write over whatever LEAD's
  // analysis left there.
  if (list == EepList::Lead) controls_.setText(r::Label_FstFullChgDate, QString());
  const EepListIds ids = eepListIds(list);
  // A count that does not come reads 0: the list is skipped.
  records_.zeroBlock(list);
  // The count is asked up to 10 times, with 100 ms after each miss.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (ask24(link, ids.count, 0, 0, 50)) break;
    platform::sleepMs(100);
  }
  // Kept here: zeroing the buffer before each record zeroes its count too.
  const uint32_t count = records_.count(list);
  // Records are numbered from 1, and a count of 0 skips the loop.
  for (uint32_t number = 1; number <= count; ++number) {
    ReadListRecord(link, records_, list, number);
    stepProgress();
    // The buffer is copied out before the analysis takes the report record's lock.
    const mainwindow::EepBlockBuffer buffer = records_.buffer(list).snapshot();
    state_.report.with(
        [&](mainwindow::ReportRecord& rep) { AnalyzeHistoryBuffer(rep, history_, buffer, historyLabels_); });
    // The labels are refreshed after every record, so the window follows the analysis as it goes.
    showHistoryLabels();
  }
}

void DiagnosisReport::showHistoryLabels() {
  // The pairs hold references into historyLabels_, not copies. A label whose optional text is
  // empty keeps what it shows, while an empty string that is set still writes.
  const std::pair<const std::optional<QString>&, Control> lines[] = {
      {historyLabels_.lastChgDate, r::Label_LastChgDate},
      {historyLabels_.lastChgSoc, r::Label_LastChgSOC},
      {historyLabels_.fstFullChgDate, r::Label_FstFullChgDate},
      {historyLabels_.lastFullChgDate, r::Label_LastFullChgDate},
      {historyLabels_.fstDsgDepletionDate, r::Label_FstDsgDepletionDate},
      {historyLabels_.lastDsgDepletionDate, r::Label_LastDsgDepletionDate},
      {historyLabels_.maxChgLowSocSinceDate, r::Label_MaxChgLowSOCsinceDate},
      {historyLabels_.extDsgRecAtDate, r::Label_ExtDsgRecAtDate},
      {historyLabels_.maxDurationLowSoc0Hours, r::Label_MaxDurationLowSOC0Hours},
      {historyLabels_.soc0ChgCap, r::Label_SOC0ChgCap},
  };
  for (const auto& [text, label] : lines) {
    if (text) controls_.setText(label, *text);
  }
}

}  // namespace qv::eeprom
