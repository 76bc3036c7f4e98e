// The end of a Function Test run and its report file: the closing command, the verdict, the counters, the
// summary, and the file under Test_Report read back byte for byte; a run cut short, a barcode that is a path, a
// Test_Report that cannot be made, two reports of one name, more failures than the record keeps.

#include "FunctionTestRig.h"

#include "platform/Text.h"
#include "production/FunctionTestReport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>

namespace qv {
namespace {

using test::EvtIni;
using test::FunctionTestRig;
namespace fctl = mainwindow::ctl;

// The 59-dash rule that the memo puts between its sections; the expected lines below compare
// against it.
const QString kSep(59, QLatin1Char('-'));

// The reports in the work-number folder, by name.
QStringList reportsIn(FunctionTestRig& rig, const QString& workNumber) {
  // Files only, sorted by name, so several reports come back in a fixed order; a folder that was
  // never made gives an empty list, and the size assertions then fail instead of reading a missing
  // file.
  return QDir(rig.reports.path() + "/Test_Report/" + workNumber).entryList(QDir::Files, QDir::Name);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  // A file that cannot be opened reads as empty bytes, so a missing report shows up as a mismatch
  // in the comparison rather than an error here.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One erase step and no closing command, so the run passes and the ending reports step 4 as "Last
// CMD : none."
TEST(FunctionTestEnd, PassingRunAndItsReport) {
  FunctionTestRig rig;
  EvtIni ini;
  ini.tcc = 1;
  ini.afterEnd = 0;
  rig.writeIni(ini);
  rig.run();

  const QStringList memo = rig.memo();
  // The 21 lines from the closing-command line to the verdict make up the whole ending of a
  // one-repetition run.
  const QStringList end = rig.memoFrom("4.  Last CMD", 21);
  ASSERT_EQ(end.size(), 21);
  // The stop time changes from run to run, so end[13] stands in for itself here and is checked
  // separately below by its prefix and length.
  const QStringList expected = {"4.  Last CMD : none.",
                                " ",
                                kSep,
                                "Total Test Failed Report  :  ",
                                "Test items no any failed.",
                                " ",
                                kSep,
                                QStringLiteral("自動檢測次數  :  第  1 次"),
                                QStringLiteral("檢測PASS次數  :  第  1 次"),
                                QStringLiteral("檢測-NG-次數  :  第  0 次"),
                                " ",
                                kSep,
                                QStringLiteral("重複檢測次數  :  共  0  次"),
                                end[13],
                                QStringLiteral("產品工號名稱  :  WN-01"),
                                QStringLiteral("產品條碼名稱  :  BC-0001"),
                                QStringLiteral("測試專案名稱  :  ") + rig.controls().text(fctl::Edit_ModelName),
                                QStringLiteral("測試韌體版本  :  ") + rig.controls().text(fctl::Edit_FWVer),
                                QStringLiteral("測試項目總數  :  4 項"),
                                QStringLiteral("測試失敗總數  :  0 項"),
                                QStringLiteral("測試結果報告  :  PASS")};
  EXPECT_EQ(end, expected);
  EXPECT_TRUE(end[13].startsWith(QStringLiteral("停止測試時間  :  "))) << end[13].toStdString();
  // Each placeholder letter takes one digit, so a stamp in this form has exactly the pattern's
  // length.
  EXPECT_EQ(end[13].size(), QStringLiteral("停止測試時間  :  yyyy.mm.dd , hh:nn:ss").size());
  EXPECT_EQ(memo.last(), end.last()) << "the summary ends the memo";

  EXPECT_EQ(rig.controls().text(fctl::PanelTestResult), "PASS");
  EXPECT_EQ(rig.controls().fontColor(fctl::PanelTestResult), colour::Blue);
  EXPECT_EQ(rig.controls().panel(fctl::StatusBarView, 0), "  SYS : < STOP >");
  // The barcode edit is emptied after the run while the work number stays, so the next pack needs
  // only a new barcode.
  EXPECT_TRUE(rig.controls().text(fctl::Edit_EVTBarcode).isEmpty()) << "ready for the next pack";
  EXPECT_EQ(rig.controls().text(fctl::EditEVTWorkNumber), "WN-01");

  const QStringList files = reportsIn(rig, "WN-01");
  ASSERT_EQ(files.size(), 1);
  // Barcode, an eight-digit date, a six-digit time and the verdict, joined by underscores.
  EXPECT_TRUE(QRegularExpression("^BC-0001_\\d{8}_\\d{6}_PASS\\.txt$").match(files[0]).hasMatch())
      << files[0].toStdString();
  const QString path = rig.reports.path() + "/Test_Report/WN-01/" + files[0];
  const QByteArray bytes = readFile(path);
  QByteArray expectedBytes;
  // The file is the memo line for line: each line in Big5 followed by CR LF, the last one
  // included.
  for (const QString& line : memo) expectedBytes += platform::big5Bytes(line) + "\r\n";
  EXPECT_EQ(bytes, expectedBytes);
  // The counter heading must appear in the file in its Big5 form, not as UTF-8.
  EXPECT_TRUE(bytes.contains(QByteArray::fromHex("a6 db b0 ca c0 cb b4 fa a6 b8 bc c6").replace(' ', "")))
      << "自動檢測次數 in Big5";
  // Another reader of Big5 gives the memo back.
  QStringDecoder big5("Big5");
  // A second Big5 decoder, independent of the writer, must give back the memo text exactly.
  EXPECT_EQ(QString(big5.decode(bytes)), memo.join("\r\n") + "\r\n");
  const QString iconv = QStandardPaths::findExecutable("iconv");
  // iconv is optional: when it is not on the PATH this third reader is skipped and the test still
  // passes.
  if (!iconv.isEmpty()) {
    QProcess p;
    p.start(iconv, {"-f", "BIG5", "-t", "UTF-8", path});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), memo.join("\r\n") + "\r\n");
  }
}

// Texts in Big5 from the pack (barcode, model name), from EVT.ini (the expected model) and from the operator read
// the same characters on screen, in the memo and in the report file, whose bytes are the ones the pack sent.
TEST(FunctionTestEnd, ChineseTextsReadTheSameOnScreenInTheMemoAndInTheFile) {
  const QString barcode = QStringLiteral("條碼123");
  const QString model = QStringLiteral("電池組A");
  const QByteArray barcodeBytes = QByteArray::fromHex("b1f8bd58") + "123";
  const QByteArray modelBytes = QByteArray::fromHex("b971a6c0b2d5") + "A";
  FunctionTestRig rig;
  EvtIni ini;
  ini.repeat = 1;
  ini.barcodeMode = 2;
  ini.check = "ProjectName=" + modelBytes + "\r\n";
  rig.writeIni(ini);
  sim::CanPackState s = rig.pack->state();
  // The barcode field is 32 bytes, so the Big5 bytes are padded with NULs; the model field below
  // is padded to 16 bytes the same way.
  s.barcode32 = barcodeBytes + QByteArray(32 - barcodeBytes.size(), '\0');
  s.modelName = modelBytes + QByteArray(16 - modelBytes.size(), '\0');
  rig.pack->setState(s);
  // The typed barcode matches what the pack holds, so the barcode item passes.
  rig.controls().setText(fctl::Edit_EVTBarcode, barcode);
  rig.run();

  EXPECT_EQ(rig.controls().text(fctl::Edit_Barcode32_RW), barcode);
  EXPECT_EQ(rig.controls().text(fctl::Edit_ModelName), model);
  const QStringList memo = rig.memo();
  for (const QString& line :
       {"3.  Barcode  :  " + barcode + "  Test  :  ", "  [ " + barcode + " ]  ........  PASS",
        "4.  Project Name  :  " + model + "  Test  :  ", "  [ " + model + " ]  ........  PASS",
        QStringLiteral("產品條碼名稱  :  ") + barcode, QStringLiteral("測試專案名稱  :  ") + model})
    EXPECT_TRUE(memo.contains(line)) << line.toStdString();
  EXPECT_FALSE(rig.failLines().join('\n').contains("Barcode")) << rig.failLines().join('\n').toStdString();
  EXPECT_FALSE(rig.failLines().join('\n').contains("Project"));

  const QStringList files = reportsIn(rig, "WN-01");
  ASSERT_EQ(files.size(), 1);
  // The report name keeps the Chinese characters, because they are neither separators nor control
  // characters.
  EXPECT_TRUE(files[0].startsWith(barcode + "_")) << files[0].toStdString();
  const QByteArray bytes = readFile(rig.reports.path() + "/Test_Report/WN-01/" + files[0]);
  // The bytes the pack sent appear in the file exactly as they were sent.
  EXPECT_TRUE(bytes.contains("  [ " + barcodeBytes + " ]  ........  PASS\r\n"));
  EXPECT_TRUE(bytes.contains("  [ " + modelBytes + " ]  ........  PASS\r\n"));
  QStringDecoder big5("Big5");
  EXPECT_EQ(QString(big5.decode(bytes)), memo.join("\r\n") + "\r\n") << "a Big5 reader sees the memo";
}

// A pack text holding line ends (the model's, here) shows them as marks: the memo and the report keep the lines
// the run wrote, and a pack cannot add one of its own.
TEST(FunctionTestEnd, APackTextCannotAddLines) {
  FunctionTestRig rig;
  rig.writeIni(test::withinLimits());
  test::preparePack(rig);
  sim::CanPackState s = rig.pack->state();
  // Ten bytes of text holding a CR LF, plus six NULs, fill the 16-byte model field.
  s.modelName = QByteArray("../../x\r\nY") + QByteArray(6, '\0');
  rig.pack->setState(s);
  rig.run();

  const QStringList memo = rig.memo();
  for (const QString& line : memo) {
    // No memo line may hold a character below 0x20, so neither CR nor LF can reach the memo.
    for (const QChar ch : line) ASSERT_GE(ch.unicode(), 0x20) << line.toStdString();
  }
  // CR and LF are shown as their hex marks; the item is NG because this model differs from the
  // expected one.
  EXPECT_TRUE(memo.contains("  [ ../../x<0D><0A>Y ]  ........  NG"));
  EXPECT_TRUE(memo.contains(QStringLiteral("測試專案名稱  :  ../../x<0D><0A>Y")));
  EXPECT_EQ(rig.failLines(), QStringList{"4.  Project Name  :  [ ../../x<0D><0A>Y ]  ........  NG"});
  const QStringList files = reportsIn(rig, "WN-01");
  ASSERT_EQ(files.size(), 1);
  QByteArray bytes = readFile(rig.reports.path() + "/Test_Report/WN-01/" + files[0]);
  ASSERT_TRUE(bytes.endsWith("\r\n"));
  // With the final CR LF removed, splitting on LF gives one piece per line; a line end coming from
  // the pack would add a piece.
  bytes.chop(2);
  EXPECT_EQ(bytes.split('\n').size(), memo.size()) << "one line of the file for each line of the memo";
  EXPECT_FALSE(bytes.contains("\nY ]")) << "no line of the pack's own";

  // Whatever gives the report its lines: a control character or a line separator is a mark, never a line end.
  const QString separator(QChar(0x2028));
  // Three lines give three CR LFs. Every other control character, and the separators U+2028 and
  // U+0085, becomes its code point in hex inside angle brackets.
  EXPECT_EQ(production::ReportBytes({"a\r\nb", "\tc" + separator + "d", QString(QChar(0x85)) + QChar(0x7F)}),
            QByteArray("a<0D><0A>b\r\n<09>c<2028>d\r\n<85><7F>\r\n"));
}

TEST(FunctionTestEnd, FailingRunListsItsFailuresInOrder) {
  FunctionTestRig rig;
  EvtIni ini;
  ini.tcc = ini.iep = ini.eep = 1;
  ini.afterEnd = 1;
  rig.writeIni(ini);
  sim::CanPackFaults refuse;
  // The pack refuses three requests; the expected failure list shows that these are the three
  // erase steps.
  for (uint16_t id : {0x4101, 0x4102, 0x4103}) refuse.refused.push_back({id, 0, -1, 0x01});
  rig.pack->setFaults(refuse);
  rig.adapter->clearWritten();
  rig.run();
  // Failures keep their step numbers, 3 to 5. With afterEnd=1, step 6 is the sleep command.
  EXPECT_EQ(rig.memoFrom("Total Test Failed Report", 4),
            (QStringList{"Total Test Failed Report  :  ", "3.    [ Erase MCU Total Charge Capacity ]  ........  NG",
                         "4.    [ Erase MCU Internal EEPROM ]  ........  NG", "5.    [ EEPROM Erase ]  ........  NG"}));
  EXPECT_TRUE(rig.memo().contains(QStringLiteral("測試失敗總數  :  3 項")));
  EXPECT_TRUE(rig.memo().contains(QStringLiteral("測試項目總數  :  6 項")));
  EXPECT_TRUE(rig.memo().contains("6.  Last CMD : Do Sleep Command."));
  EXPECT_EQ(rig.controls().text(fctl::PanelTestResult), "FAIL");
  EXPECT_EQ(rig.controls().fontColor(fctl::PanelTestResult), colour::Red);
  const QStringList files = reportsIn(rig, "WN-01");
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(files[0].endsWith("_FAIL.txt"));
}

TEST(FunctionTestEnd, ClosingCommands) {
  const struct {
    const char* name;
    int afterEnd;
    bool unplug;        // the adapter cannot be opened
    bool stop;          // STOP before the end
    QStringList lines;  // the last lines before the summary
    bool sent;          // the closing request went to the pack
    const char* verdict;
  } cases[] = {
      // clang-format off
      {"sleep after a failed open", 1, true, false, {"", "2.  Last CMD : Do Sleep Command."}, false, "FAIL"},
      {"deep sleep after all repetitions", 2, false, false, {" ", "5.  Last CMD : Do Deep Sleep Command."}, true, "PASS"},
      {"deep sleep after STOP", 2, false, true, {QStringLiteral("自動檢測共  0  次"), " "}, false, "FAIL"},
      {"none after STOP", 0, false, true, {QStringLiteral("自動檢測共  0  次"), "5.  Last CMD : none."}, false, "FAIL"},
      // clang-format on
  };
  // A fresh rig for each case, so neither the counters nor the pack state carry over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FunctionTestRig rig;
    EvtIni ini;
    ini.afterEnd = c.afterEnd;
    // The STOP cases switch on the sleep test so that the run halts at its question; the others
    // run one erase instead.
    ini.sleep = c.stop ? 1 : 0;
    ini.tcc = c.stop ? 0 : 1;  // something to test where the sleep test is not
    rig.writeIni(ini);
    // With the adapter unplugged the device item fails, so the closing command is numbered 2 and
    // is never sent.
    if (c.unplug) rig.adapter->unplug();
    if (c.stop) {
      // The answer is held back until the worker has asked; the second click is STOP, and the
      // scripted answers then release the waiting worker so that it can wind down.
      rig.op.holdWhenEmpty(true);
      rig.click();
      ASSERT_TRUE(test::waitFor([&] { return rig.op.asked() == 1; }));
      rig.click();
      rig.op.script({true, true});
      ASSERT_TRUE(test::waitFor([&] { return !rig.tool->functionTest.active(); }));
      rig.tool->services.workers.joinAll();
    } else {
      rig.run();
    }
    const QStringList memo = rig.memo();
    const qsizetype summary = memo.indexOf("Total Test Failed Report  :  ");
    // Index 4 or later leaves room for the separator pair and up to two case lines before the
    // summary.
    ASSERT_GE(summary, 4);
    EXPECT_EQ(memo.mid(summary - 2, 2), (QStringList{" ", kSep}));
    EXPECT_EQ(memo.mid(summary - 2 - c.lines.size(), c.lines.size()), c.lines);
    // Deep sleep is counted only when afterEnd is 2 and the command went out: the second case
    // gives true, and the STOP case with afterEnd 2 gives false.
    EXPECT_EQ(rig.deepSleeps.load() > 0, c.afterEnd == 2 && c.sent);
    EXPECT_EQ(rig.controls().text(fctl::PanelTestResult), c.verdict);
  }
}

TEST(FunctionTestEnd, CountersOverSeveralRuns) {
  FunctionTestRig rig;
  EvtIni ini;
  ini.tcc = 1;
  rig.writeIni(ini);
  for (bool pass : {true, false, true}) {
    // The empty barcode fails the start check, so the three runs go pass, fail, pass and the
    // counters read 3, 2 and 1.
    rig.controls().setText(fctl::Edit_EVTBarcode, pass ? QStringLiteral("BC-0001") : QString());
    rig.run();
  }
  EXPECT_TRUE(rig.memo().contains(QStringLiteral("自動檢測次數  :  第  3 次")));
  EXPECT_TRUE(rig.memo().contains(QStringLiteral("檢測PASS次數  :  第  2 次")));
  EXPECT_TRUE(rig.memo().contains(QStringLiteral("檢測-NG-次數  :  第  1 次")));
  // The run with an empty barcode reported as "NULL".
  bool nullReport = false;
  // An empty barcode names its report with "NULL".
  for (const QString& f : reportsIn(rig, "WN-01")) nullReport = nullReport || f.startsWith("NULL_");
  EXPECT_TRUE(nullReport);
}

TEST(FunctionTestEnd, NamesFromTheOperatorAreMadeSafe) {
  const struct {
    QString typed, name;
  } cases[] = {
      {"../x/y", "___x_y"},
      {".hidden", "_hidden"},
      {"v1..2.", "v1..2."},
      {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
      {QString("tab\there") + QChar(0x7F), "tab_here_"},
      {"", "NULL"},
      {"   ", "NULL"},
      {"..", "NULL"},
      {" . ", "NULL"},
      {QStringLiteral("工單-7"), QStringLiteral("工單-7")},
      {QString(QChar(0xD800)) + "x", "_x"},
  };
  // Tracing "../x/y": both dots and the slash become underscores, giving "___", then "x_y". Text
  // that is blank or only dots and spaces becomes "NULL", and a lone surrogate becomes "_".
  for (const auto& c : cases) EXPECT_EQ(production::SafeReportName(c.typed), c.name) << c.typed.toStdString();

  // A barcode that is a path stays inside its work-number folder.
  FunctionTestRig rig;
  rig.writeIni(EvtIni{});
  rig.controls().setText(fctl::EditEVTWorkNumber, QStringLiteral("../../WN"));
  rig.controls().setText(fctl::Edit_EVTBarcode, QStringLiteral("../x/y"));
  rig.run();
  // "../../WN" becomes "___.._WN": the leading "../" becomes three underscores, the second ".."
  // stays and its slash becomes "_".
  const QStringList files = reportsIn(rig, "___.._WN");
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(files[0].startsWith("___x_y_")) << files[0].toStdString();
  // Nothing is created beside Test_Report, so neither name could climb out of the reports folder.
  EXPECT_EQ(QDir(rig.reports.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Test_Report"});
}

TEST(FunctionTestEnd, AReportThatCannotBeWrittenIsSaid) {
  FunctionTestRig rig;
  EvtIni ini;
  ini.tcc = 1;
  rig.writeIni(ini);
  // A file where the folder should be.
  QFile block(rig.reports.path() + "/Test_Report");
  ASSERT_TRUE(block.open(QIODevice::WriteOnly));
  block.close();
  rig.run();
  const QString said = rig.controls().panel(fctl::StatusBarView, 2);
  EXPECT_TRUE(said.startsWith("  Test report cannot be written : ")) << said.toStdString();
  // The failure shows both in the status bar and as the memo's last line.
  EXPECT_EQ(rig.memo().last(), said);
  EXPECT_EQ(rig.controls().text(fctl::PanelTestResult), "PASS") << "the verdict stands";
  // The pass is still counted, even though the report could not be written.
  EXPECT_EQ(rig.tool->state.records.EVT_TEST_SET.snapshot().PassCount, 1);
}

TEST(FunctionTestEnd, AReportNeverReplacesAnEarlierOne) {
  QTemporaryDir dir;
  // A fixed time gives all three writes the same stem, so every write after the first collides
  // with an existing name.
  const QDateTime when(QDate(2024, 5, 7), QTime(9, 5, 3));
  QStringList names;
  for (const char* text : {"first", "second", "third"}) {
    const production::ReportWritten w =
        production::WriteTestReport(dir.path() + "/", "WN", "BC", when, "PASS", QStringList{QString::fromLatin1(text)});
    ASSERT_TRUE(w.ok);
    names << QFileInfo(w.path).fileName();
    EXPECT_EQ(readFile(w.path), QByteArray(text) + "\r\n");
  }
  // Each collision adds _2, then _3, before the extension, and each earlier file keeps its own
  // text.
  EXPECT_EQ(names, (QStringList{"BC_20240507_090503_PASS.txt", "BC_20240507_090503_PASS_2.txt",
                                "BC_20240507_090503_PASS_3.txt"}));
  // Hidden files are counted too, so a temporary file left behind would make the count more than
  // three.
  EXPECT_EQ(QDir(dir.path() + "/Test_Report/WN").entryList(QDir::Files | QDir::Hidden).size(), 3) << "no part left";
  // A name stays as short as the edit it comes from.
  EXPECT_EQ(production::ReportStem(QString(40, 'A'), when, "FAIL"), QString(32, 'A') + "_20240507_090503_FAIL");
}

TEST(FunctionTestEnd, AtMostTheStoredFailureLinesArePrinted) {
  // A smaller time scale keeps 20 repetitions against a silent pack short, while still producing
  // more than 255 failures.
  FunctionTestRig rig(0.004);
  EvtIni ini;
  ini.repeat = 20;
  rig.writeIni(ini);
  sim::CanPackFaults silent;
  silent.silent = true;
  rig.pack->setFaults(silent);
  rig.run();
  const mainwindow::EvtTest e = rig.tool->state.records.EVT_TEST.snapshot();
  ASSERT_GT(e.FailCount, 255);
  const QStringList memo = rig.memo();
  const qsizetype first = memo.indexOf("Total Test Failed Report  :  ") + 1;
  // Stored failure lines are numbered from 1, so memo line first+254 is the 255th and last one
  // printed. With FailCount 300, the next line says "... 45 more failed items not listed."
  EXPECT_EQ(memo[first + 254], e.FailLines[255]);
  EXPECT_EQ(memo[first + 255], QStringLiteral("... %1 more failed items not listed.").arg(e.FailCount - 255));
  EXPECT_EQ(memo[first + 256], " ");
  EXPECT_TRUE(memo.contains(QStringLiteral("測試失敗總數  :  %1 項").arg(e.FailCount)));
}

}  // namespace
}  // namespace qv
