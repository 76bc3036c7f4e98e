// The Function Test's settings: EVT.ini read into EVT_TEST and EVT_TEST_SET at the main window's creation and
// at a test start, the partial load that a value of no number leaves, and the failure lines of a run.

#include "app/ServiceTool.h"
#include "mainwindow/EvtIni.h"
#include "mainwindow/MainFormControls.h"
#include "mainwindow/Unit1MainForm.h"
#include "platform/Ini.h"
#include "sim/SimSetups.h"
#include "support/CurrentFolder.h"

#include <gtest/gtest.h>

// Lets gtest print a QString or QByteArray in a failed comparison as quoted text instead of as raw
// bytes.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
static void PrintTo(const QByteArray& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace qv::mainwindow {
namespace {

// Each test runs in its own scoped current folder, where writeIni puts EVT.ini, and loads into the
// fixture's own Controls and SharedRecords, so the loader runs without a ServiceTool; tests that
// build a tool use the same folder but read the tool's records.
class EvtIni : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test stops before any file is written if the folder was not entered; the main form's
    // controls are declared so the load can set the barcode choice, the T1 box and the status bar.
    ASSERT_TRUE(folder_.entered());
    declareForm(controls, MainFormDef());
  }
  // The bytes go to the file exactly as given, so line ends, encodings and bad values reach the
  // loader untouched.
  static void writeIni(const QByteArray& bytes) { ASSERT_TRUE(test::ScopedCurrentFolder::write(kEvtIniFile, bytes)); }
  // Empty when the whole file was read, which the tests check with ASSERT_FALSE; otherwise it
  // holds the section, key and value where the load stopped.
  std::optional<EvtIniError> load() { return LoadEvtIni(records, controls); }
  EvtTest test() const { return records.EVT_TEST.snapshot(); }
  EvtTestSet set() const { return records.EVT_TEST_SET.snapshot(); }

  Controls controls;
  SharedRecords records;

 private:
  test::ScopedCurrentFolder folder_;
};

// What the records hold when no file was read: counts and flags 0, the choices -1, the texts "0".
// Both the start without a file and the unreadable file end here.
void expectDefaults(const EvtTest& t, const EvtTestSet& s) {
  EXPECT_EQ(s.TestRepeatCnt, 0);
  EXPECT_EQ(s.DevTestNumber, 0);
  for (uint8_t flag : {s.EraseMCUIntTCCWrite, s.EraseMCUIntEEPWrite, s.EEPEraseWrite, s.BarcodeWrite, s.RTCWrite,
                       s.ShippingModeWrite, s.SleepModeWrite})
    EXPECT_EQ(flag, 0);
  EXPECT_EQ(s.BarcodeMode, -1);
  EXPECT_EQ(s.BarcodeModeENG, -1);
  EXPECT_EQ(s.Sleep_or_DeepSleepStatusWrite, -1);
  EXPECT_EQ(s.Sleep_or_DeepSleep_Status_AfterEndTest, -1);
  EXPECT_EQ(s.LogRecordCnt, 0);
  EXPECT_EQ(t.DateTimeFirstToCheckRange, 65535);
  EXPECT_EQ(evtText(t.BarcodeName), QByteArray("0"));
  EXPECT_EQ(evtText(t.ProjectName), QByteArray("0"));
  EXPECT_EQ(evtText(t.FWVer), QByteArray("0"));
  EXPECT_EQ(t.RTCTest, 0);
  EXPECT_EQ(t.T1, 0);
  EXPECT_EQ(t.CellBalance, 0);
  EXPECT_EQ(t.ShippingMode, 0);
}

// With no EVT.ini in the folder, creation leaves every default: the T1 box shows 0, the radio
// group has no item, and status panel 2 stays empty because there is nothing to report.
TEST_F(EvtIni, WithoutTheFileTheMainWindowStartsWithEveryDefault) {
  app::ServiceTool tool(sim::makeSimDriver(""));
  const Controls& c = tool.services.controls;
  expectDefaults(tool.state.records.EVT_TEST.snapshot(), tool.state.records.EVT_TEST_SET.snapshot());
  EXPECT_EQ(c.itemIndex(ctl::RadioGroupBarcodeSelect), -1);
  EXPECT_EQ(c.text(ctl::EditEVTT1), QStringLiteral("0"));
  EXPECT_EQ(c.panel(ctl::StatusBarView, 2), QString());
  EXPECT_FALSE(EvtIniExists());
}

TEST_F(EvtIni, TheMainWindowsCreationReadsTheFileAndSaysWhereAValueIsNoNumber) {
  // CR LF line ends read like plain ones; the [Set] value and T1 come before the bad CellBalance
  // and are taken, PackVoltMax after it is not.
  writeIni("[Set]\r\nBarcodeModeENG=1\r\n[Check]\r\nT1=20\r\nCellBalance=abc\r\nPackVoltMax=5\r\n");
  app::ServiceTool tool(sim::makeSimDriver(""));
  const Controls& c = tool.services.controls;
  EXPECT_EQ(c.itemIndex(ctl::RadioGroupBarcodeSelect), 1);
  EXPECT_EQ(c.text(ctl::EditEVTT1), QStringLiteral("20"));
  // The text starts with two blanks and quotes the value with doubled single quotes.
  EXPECT_EQ(c.panel(ctl::StatusBarView, 2),
            QStringLiteral("  EVT.ini [Check] CellBalance : ''abc'' is not a valid integer value"));
  EXPECT_EQ(tool.state.records.EVT_TEST.snapshot().PackVoltMax, 0);  // after the stop: as at program start
}

// The start and each test start read the file once and walk its lines once, not once per key: a large file
// would otherwise hold the start, with no window, for as many walks as there are keys.
TEST_F(EvtIni, ALoadWalksTheFileOnce) {
  // A thousand keys the table does not know sit between the sections; they are passed over without
  // an error, and the known keys on both sides are still found.
  QByteArray padding;
  for (int i = 0; i < 1000; ++i) padding += "Note" + QByteArray::number(i) + "=x\r\n";
  writeIni("[Set]\r\nBarcodeModeENG=1\r\n" + padding + "[Check]\r\nT1=20\r\n");
  const uint64_t before = platform::profileWalks();
  EXPECT_FALSE(load());
  EXPECT_EQ(platform::profileWalks() - before, 1u);
  EXPECT_EQ(set().BarcodeModeENG, 1);
  EXPECT_EQ(test().T1, 20);
}

// A file that gives every key a value of its own: each reaches its own field, by its kind.
TEST_F(EvtIni, EveryKeyFillsItsFieldByItsKind) {
  // The file is built from the key table itself, so every key in the table is covered; values
  // count up from 100 in table order, [Set] first, so each stored number tells which key reached
  // the field.
  QByteArray file = "[Set]\n";
  int n = 100;
  for (const EvtIniKey& key : EvtIniKeys()) {
    if (qstrcmp(key.section, "Set") == 0) file += QByteArray(key.key) + "=" + QByteArray::number(n++) + "\n";
  }
  file += "[Check]\n";
  for (const EvtIniKey& key : EvtIniKeys()) {
    if (qstrcmp(key.section, "Check") == 0) file += QByteArray(key.key) + "=" + QByteArray::number(n++) + "\n";
  }
  writeIni(file);
  ASSERT_FALSE(load());
  const EvtTestSet s = set();
  const EvtTest t = test();
  // [Set] in table order: 100 to 112; flags store 1.
  EXPECT_EQ(s.TestRepeatCnt, 100);
  EXPECT_EQ(s.DevTestNumber, 101);
  EXPECT_EQ(s.EraseMCUIntTCCWrite, 1);
  EXPECT_EQ(s.EraseMCUIntEEPWrite, 1);
  EXPECT_EQ(s.EEPEraseWrite, 1);
  EXPECT_EQ(s.BarcodeWrite, 1);
  EXPECT_EQ(s.BarcodeMode, 106);
  EXPECT_EQ(s.BarcodeModeENG, 107);
  EXPECT_EQ(s.RTCWrite, 1);
  EXPECT_EQ(s.ShippingModeWrite, 1);
  EXPECT_EQ(s.SleepModeWrite, 1);
  EXPECT_EQ(s.Sleep_or_DeepSleepStatusWrite, 111);
  EXPECT_EQ(s.Sleep_or_DeepSleep_Status_AfterEndTest, 112);
  // [Check] in table order: 113 on.
  EXPECT_EQ(t.RTCTest, 1);
  EXPECT_EQ(evtText(t.BarcodeName), QByteArray("114"));
  EXPECT_EQ(evtText(t.ProjectName), QByteArray("115"));
  EXPECT_EQ(evtText(t.FWVer), QByteArray("116"));
  // clang-format off
  const int32_t numbers[] = {t.RTCAccuracyRange, t.DateTimeAccuracyRange, t.DateTimeFirstToCheckRange,
                             t.SOCMax,           t.SOCMin,                t.SOHMax,
                             t.SOHMin,           t.T1,                    t.T2,
                             t.T1Range,          t.T2Range,               t.CellVoltMax,
                             t.CellVoltMin,      t.CellBalance,           t.PackVoltMax,
                             t.PackVoltMin,      t.PackCurrentMax,        t.PackCurrentMin};
  // clang-format on
  for (size_t i = 0; i < std::size(numbers); ++i) EXPECT_EQ(numbers[i], 117 + static_cast<int>(i)) << i;
  // The six flag keys got 135 to 140 and each stores 1.
  for (uint8_t flag : {t.OVFlag, t.UVFlag, t.OCFlag, t.SCFlag, t.OTFlag, t.UTFlag}) EXPECT_EQ(flag, 1);
  EXPECT_EQ(t.CycleCnt, 141);
  EXPECT_EQ(t.ShippingMode, 1);
  EXPECT_EQ(s.LogRecordCnt, 143);  // in [Check], yet a field of EVT_TEST_SET
  // The texts' widths and the kinds as the fields give them.
  for (const EvtIniKey& key : EvtIniKeys()) {
    const QByteArray name = key.key;
    // Only the three texts have a width; every other key is of a kind other than Text.
    const int width = name == "FWVer" ? 31 : (name == "BarcodeName" || name == "ProjectName") ? 63 : 0;
    EXPECT_EQ(key.width(), width) << key.key;
    EXPECT_EQ(key.kind() == EvtKind::Text, width != 0) << key.key;
  }
}

// Each case sets one key and names its field by a member pointer, number or flag, the other null:
// a flag keeps 1 for 2 and for -1, a quoted "1" counts as 1, a number takes its sign, INT32_MIN
// exactly, and blanks around the "=" and after the value.
TEST_F(EvtIni, ValuesStoredByKind) {
  struct Case {
    const char* line;
    int32_t EvtTest::*number;
    uint8_t EvtTest::*flag;
    int32_t want;
  };
  const Case cases[] = {
      {"ShippingMode=2", nullptr, &EvtTest::ShippingMode, 1},
      {"OVFlag=-1", nullptr, &EvtTest::OVFlag, 1},
      {"OVFlag=0", nullptr, &EvtTest::OVFlag, 0},
      {"OVFlag=\"1\"", nullptr, &EvtTest::OVFlag, 1},
      {"SOCMin=-3", &EvtTest::SOCMin, nullptr, -3},
      {"SOCMin=-2147483648", &EvtTest::SOCMin, nullptr, INT32_MIN},
      {"SOCMax = +95 ", &EvtTest::SOCMax, nullptr, 95},
  };
  for (const Case& c : cases) {
    writeIni(QByteArray("[Check]\n") + c.line + "\n");
    ASSERT_FALSE(load()) << c.line;
    const EvtTest t = test();
    EXPECT_EQ(c.number ? t.*c.number : t.*c.flag, c.want) << c.line;
  }
  writeIni("[Set]\nTestRepeatCnt=-3\n");
  ASSERT_FALSE(load());
  EXPECT_EQ(set().TestRepeatCnt, -3);
}

// A 70-character value keeps its first 63 characters, a 40-character FWVer its first 31, and the
// field's last byte stays NUL.
TEST_F(EvtIni, TextsAreCutToTheirFieldsAndHoldOnlyTheLastValue) {
  const QByteArray seventy(70, 'P');
  writeIni("[Check]\nProjectName=" + seventy + "\nFWVer=" + QByteArray(40, 'F') + "\n");
  ASSERT_FALSE(load());
  EXPECT_EQ(evtText(test().ProjectName), QByteArray(63, 'P'));
  EXPECT_EQ(evtText(test().FWVer), QByteArray(31, 'F'));
  EXPECT_EQ(test().ProjectName.back(), '\0');

  // A shorter value after a longer one clears the rest of the field: after ABCDEF and then XYZ,
  // every byte past the third is NUL, so no DEF is left behind.
  writeIni("[Check]\nProjectName=ABCDEF\n");
  ASSERT_FALSE(load());
  writeIni("[Check]\nProjectName=XYZ\n");
  ASSERT_FALSE(load());
  const EvtTest t = test();
  EXPECT_EQ(evtText(t.ProjectName), QByteArray("XYZ"));
  EXPECT_TRUE(std::all_of(t.ProjectName.begin() + 3, t.ProjectName.end(), [](char ch) { return ch == '\0'; }));
}

// The record takes T1 from the file in both loads, but the box is written only when it is empty: a
// typed 25 stays, an emptied box gets 20.
TEST_F(EvtIni, TheAmbientTemperatureIsFilledOnlyWhenEmpty) {
  writeIni("[Check]\nT1=20\n");
  controls.setText(ctl::EditEVTT1, QStringLiteral("25"));
  ASSERT_FALSE(load());
  EXPECT_EQ(controls.text(ctl::EditEVTT1), QStringLiteral("25"));
  EXPECT_EQ(test().T1, 20);
  controls.setText(ctl::EditEVTT1, QString());
  ASSERT_FALSE(load());
  EXPECT_EQ(controls.text(ctl::EditEVTT1), QStringLiteral("20"));
}

// Only 0 and 1 select an item; 2 and -1 leave the group with none, though it was set to item 0
// before each load.
TEST_F(EvtIni, TheBarcodeChoiceSelectsOnlyItsTwoItems) {
  const struct {
    const char* value;
    int index;
  } cases[] = {{"0", 0}, {"1", 1}, {"2", -1}, {"-1", -1}};
  for (const auto& c : cases) {
    controls.setItemIndex(ctl::RadioGroupBarcodeSelect, 0);
    writeIni(QByteArray("[Set]\nBarcodeModeENG=") + c.value + "\n");
    ASSERT_FALSE(load());
    EXPECT_EQ(controls.itemIndex(ctl::RadioGroupBarcodeSelect), c.index) << c.value;
    EXPECT_EQ(set().BarcodeModeENG, QByteArray(c.value).toInt());  // the field keeps the value read
  }
}

// A value of no number stops the load at its key: before it the new values, from it on the earlier ones.
TEST_F(EvtIni, AValueOfNoNumberStopsTheLoadAtItsKey) {
  // A whole first load sets the values 1, 20, 2, 3000, 30, 5, 1 and 9; each bad file below gives
  // other values on both sides of CellBalance, so the checks show that 2, 21, 4 and 3100 before it
  // were taken and the old values from it on were kept.
  writeIni("[Set]\nTestRepeatCnt=1\n[Check]\nT1=20\nT1Range=2\nCellVoltMin=3000\nCellBalance=30\nPackVoltMax=5\n"
           "ShippingMode=1\nLogRecordCnt=9\n");
  ASSERT_FALSE(load());

  const struct {
    QByteArray value;
    const char* shown;
    // clang-format off
  } bad[] = {{"abc", "abc"}, {"99999999999", "99999999999"}, {"", ""}, {"12a", "12a"},
             {QByteArray::fromHex("a4a4"), "中"},  // Big5, shown as its character
             {QByteArray(60, '7') + "x", nullptr}};
  // clang-format on
  for (const auto& b : bad) {
    // The T1 box is emptied so that a 21 in it shows the box was filled from T1 before the stop.
    controls.setText(ctl::EditEVTT1, QString());
    writeIni("[Set]\nTestRepeatCnt=2\n[Check]\nT1=21\nT1Range=4\nCellVoltMin=3100\nCellBalance=" + b.value +
             "\nPackVoltMax=6\nShippingMode=0\nLogRecordCnt=8\n");
    const std::optional<EvtIniError> error = load();
    // Letters, a number past the int32 range, nothing, trailing letters and Big5 bytes all stop
    // the load at CellBalance; value keeps the raw bytes while the message shows them decoded.
    ASSERT_TRUE(error) << b.value.toStdString();
    EXPECT_EQ(error->section, QByteArray("Check"));
    EXPECT_EQ(error->key, QByteArray("CellBalance"));
    EXPECT_EQ(error->value, b.value);
    if (b.shown) {
      EXPECT_EQ(error->message(), QStringLiteral("  EVT.ini [Check] CellBalance : ''%1'' is not a valid integer value")
                                      .arg(QString::fromUtf8(b.shown)));
    } else {
      // The 61-byte value is shortened in the message: the run of sevens ends in "..." before the
      // closing quotes, and the x is not shown.
      EXPECT_TRUE(error->message().contains(QString(40, '7') + "...''")) << error->message().toStdString();
    }
    const EvtTest t = test();
    const EvtTestSet s = set();
    EXPECT_EQ(s.TestRepeatCnt, 2);
    EXPECT_EQ(t.T1, 21);
    EXPECT_EQ(t.T1Range, 4);
    EXPECT_EQ(t.CellVoltMin, 3100);
    EXPECT_EQ(controls.text(ctl::EditEVTT1), QStringLiteral("21"));
    EXPECT_EQ(t.CellBalance, 30);
    EXPECT_EQ(t.PackVoltMax, 5);
    EXPECT_EQ(t.ShippingMode, 1);
    EXPECT_EQ(s.LogRecordCnt, 9);
  }

  // A stop before the barcode choice and T1 leaves both controls as they were.
  controls.setItemIndex(ctl::RadioGroupBarcodeSelect, 1);
  controls.setText(ctl::EditEVTT1, QString());
  writeIni("[Set]\nTestRepeatCnt=x\nBarcodeModeENG=0\n[Check]\nT1=30\n");
  ASSERT_TRUE(load());
  EXPECT_EQ(controls.itemIndex(ctl::RadioGroupBarcodeSelect), 1);
  EXPECT_EQ(controls.text(ctl::EditEVTT1), QString());
  EXPECT_EQ(set().BarcodeModeENG, -1);  // as the load before left it
}

// A run starts only from a whole file: with none the load returns false and changes nothing, with
// a bad key it returns false yet keeps the values read before the key and names it in panel 2, and
// with a whole file it returns true.
TEST_F(EvtIni, ATestStartRunsOnlyWithAWholeFile) {
  controls.setItemIndex(ctl::RadioGroupBarcodeSelect, 0);
  records.EVT_TEST_SET.with([](EvtTestSet& s) { s.TestRepeatCnt = 7; });
  EXPECT_FALSE(LoadEvtIniForRun(records, controls));  // no file: nothing read, nothing said
  EXPECT_EQ(set().TestRepeatCnt, 7);
  EXPECT_EQ(controls.itemIndex(ctl::RadioGroupBarcodeSelect), 0);
  EXPECT_EQ(controls.panel(ctl::StatusBarView, 2), QString());

  writeIni("[Set]\nTestRepeatCnt=3\n[Check]\nSOCMax=abc\n");
  EXPECT_FALSE(LoadEvtIniForRun(records, controls));
  EXPECT_EQ(set().TestRepeatCnt, 3);
  EXPECT_EQ(controls.panel(ctl::StatusBarView, 2),
            QStringLiteral("  EVT.ini [Check] SOCMax : ''abc'' is not a valid integer value"));

  writeIni("[Set]\nTestRepeatCnt=4\n");
  EXPECT_TRUE(EvtIniExists());
  EXPECT_TRUE(LoadEvtIniForRun(records, controls));
  EXPECT_EQ(set().TestRepeatCnt, 4);
}

TEST_F(EvtIni, AFileThatCannotBeReadGivesTheDefaultsAndIsNamed) {
  // A folder by the file's name exists but cannot be read as a file.
  ASSERT_TRUE(QDir().mkdir(QString::fromLatin1(kEvtIniFile)));  // a folder where the file should be
  records.EVT_TEST_SET.with([](EvtTestSet& s) { s.BarcodeMode = 3; });
  // The start-up load falls back to every default, even over BarcodeMode 3 set before it, and
  // names the file in panel 2; a run then refuses to start.
  LoadEvtIniAtStartUp(records, controls);
  expectDefaults(test(), set());
  EXPECT_EQ(controls.panel(ctl::StatusBarView, 2), QStringLiteral("  EVT.ini cannot be read."));
  EXPECT_FALSE(LoadEvtIniForRun(records, controls));
}

// Fail lines go into slots 1 to 255 and slot 0 stays empty; FailCount counts all 300, so 255 are
// stored and 300 - 255 = 45 are left out.
TEST(EvtFailLines, SlotsFromOneToTwoHundredFiftyFiveAndTheCountGoesOn) {
  EvtTest t;
  for (int i = 1; i <= 300; ++i) t.AddFailLine(QStringLiteral("%1.  NG").arg(i));
  EXPECT_EQ(t.FailCount, 300);
  EXPECT_EQ(t.FailLinesStored(), 255);
  EXPECT_EQ(t.FailLinesLeftOut(), 45);
  EXPECT_TRUE(t.FailLines[0].isEmpty());
  EXPECT_EQ(t.FailLines[1], QStringLiteral("1.  NG"));
  EXPECT_EQ(t.FailLines[255], QStringLiteral("255.  NG"));

  // Only the count is reset: the next line goes to slot 1 again, and the stored number follows
  // FailCount, 1 here.
  t.FailCount = 0;  // a new run
  t.AddFailLine(QStringLiteral("again"));
  EXPECT_EQ(t.FailLinesStored(), 1);
  EXPECT_EQ(t.FailLinesLeftOut(), 0);
  EXPECT_EQ(t.FailLines[1], QStringLiteral("again"));
}

}  // namespace
}  // namespace qv::mainwindow
