// The EEPROM window's decoders without a pack: the header handlers, the record assembler and the record line,
// the names of the save files and the bytes of a page file.

#include "eeprom/EepBlocks.h"
#include "eeprom/EepHeader.h"
#include "eeprom/EepSave.h"
#include "eeprom/EepromRecords.h"
#include "link/PackMessages.h"
#include "mainwindow/CanDecoders.h"
#include "mainwindow/MainState.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <array>

namespace qv::eeprom {
namespace {

using test::hex;

// Turns spaced hex into one 8-byte frame as the pack sends it: bytes past the eighth are dropped
// and a short string is padded with zeros, so "00 05" gives 00 05 00 00 00 00 00 00, which lets
// later tests write only the bytes that matter.
std::array<uint8_t, 8> bytes8(const char* spaced) {
  const QByteArray b = hex(spaced);
  std::array<uint8_t, 8> out{};
  for (int i = 0; i < 8 && i < b.size(); ++i) out[i] = static_cast<uint8_t>(b[i]);
  return out;
}

// Feeds single pack messages to an EepromRecords bound to a MainState, then reads the header text
// back by its 1-based line number.
class HeaderHandlers : public ::testing::Test {
 protected:
  void send(uint16_t id, uint16_t index, const char* data) {
    const auto d = bytes8(data);
    records.HandlePackMessage(id, index, d.data());
  }
  // The header text is rebuilt from the current record on every call, so each check sees every
  // message sent so far.
  QString line(int n) { return EepHeaderLines(records.header()).at(n - 1); }

  mainwindow::MainState state;
  // Members are built in declaration order, so state exists before records takes it.
  EepromRecords records{state};
};

TEST_F(HeaderHandlers, ItemsLandInTheirLinesAndForeignIndexesChangeNothing) {
  // Index 0 of 0x6101 carries the ID: three characters, then the fourth byte shown as a number.
  send(0x6101, 0, "58 59 5A 02 00 00 00 00");
  EXPECT_EQ(line(3), "ID :   XYZ2");
  send(0x6101, 1, "41 41 41 01 00 00 00 00");  // not an index of the ID
  EXPECT_EQ(line(3), "ID :   XYZ2");

  // Only index 1 belongs to the cell type here, so the Z frames at indexes 0 and 3 are dropped and
  // part 2 is reported missing.
  send(0x6204, 1, "41 42 43 44 45 46 47 48");
  send(0x6204, 0, "5A 5A 5A 5A 5A 5A 5A 5A");
  send(0x6204, 3, "5A 5A 5A 5A 5A 5A 5A 5A");
  EXPECT_EQ(line(13), "Cell type 16 Bytes :   ABCDEFGH   Incomplete, missing part : 2");
  EXPECT_EQ(mainwindow::evtText(state.report.snapshot().cellType), "ABCDEFGH");

  // The count is bytes 0 and 1, high byte first: FF FF gives 65535 and 00 0C gives 12, and each is
  // also copied into the report snapshot.
  send(0x6300, 0, "FF FF 00 00 00 00 00 00");
  EXPECT_EQ(line(19), "Charge Start Total :   65535   times");
  EXPECT_EQ(state.report.snapshot().chargeEventTotal, 65535);
  send(0x6301, 0, "00 0C 00 00 00 00 00 00");
  EXPECT_EQ(state.report.snapshot().dischargeEventTotal, 12);

  // One message carries two items: bytes 0 to 3 are the count (5), and bytes 4 to 7 are a signed
  // value, so FF FF FF F6 reads as -10.
  send(0x6404, 0, "00 00 00 05 FF FF FF F6");
  EXPECT_EQ(line(38), "CUT Total :   5   times");
  EXPECT_EQ(line(39), "Min Temperature :   -10   Deg. C");
  // A single byte, 0x50, reads as 80 percent.
  send(0x6202, 0, "50 00 00 00 00 00 00 00");
  EXPECT_EQ(line(11), "Warranty Design Capacity percentage:   80   %");
}

TEST_F(HeaderHandlers, TheBarcodeShowsItsThirtyTwoCharactersAndNothingAfterThem) {
  const char* parts[] = {"51 56 32 30 32 34 42 41", "52 43 4F 44 45 33 32 2D", "30 31 32 33 34 35 36 37",
                         "38 39 41 42 43 44 45 46"};
  // Parts 1 to 4 fill the 32 characters in order, eight per part.
  for (uint16_t i = 1; i <= 4; ++i) send(0x6207, i, parts[i - 1]);
  send(0x6300, 0, "12 34 00 00 00 00 00 00");  // the field after the barcode in the pack's block
  EXPECT_EQ(line(16), "Barcode32 :   QV2024BARCODE32-0123456789ABCDEF   ");
  // The barcode field is the shared one the barcode commands read.
  EXPECT_EQ(QByteArray(state.records.CanBarcodeBuffer.snapshot().data(), 32), "QV2024BARCODE32-0123456789ABCDEF");
  // zeroHeader clears the barcode in both places, the header text and the shared buffer.
  records.zeroHeader();
  EXPECT_EQ(line(16), "Barcode32 :   Not read");
  EXPECT_EQ(state.records.CanBarcodeBuffer.snapshot(), mainwindow::BarcodeField{});
}

TEST(HeaderText, AnEmptyRecordGivesFortyFourLinesInTheirSections) {
  // A default record has no item answered, so every line past the section titles reads "Not read".
  const QStringList lines = EepHeaderLines({});
  ASSERT_EQ(lines.size(), 44);
  EXPECT_EQ(lines.first(), "1. EEPROM Header Block : Unit Section ");
  // Nothing answered: no item reads as a 0.
  EXPECT_EQ(lines.last(), "SC Total :   Not read");
  EXPECT_EQ(lines.at(4), "Pack Volat Unit :   Not read");
  EXPECT_EQ(lines.at(12), "Cell type 16 Bytes :   Not read");
  for (int separator : {7, 17, 28}) EXPECT_EQ(lines.at(separator - 1), QString("\n\r")) << separator;
  EXPECT_EQ(lines.at(21), "Deep Sleep Total :   Not read");  // before the wake-up line
  EXPECT_EQ(lines.at(22), "Wake Up Total :   Not read");
}

// An answer of 0 is a 0; only an item that never came reads "Not read", and the items of one message (a count
// and its extreme) come and go together.
TEST_F(HeaderHandlers, AnAnsweredZeroShowsAndAnItemNeverAnsweredIsMarked) {
  send(0x6103, 0, "00 00 00 00 00 00 00 00");
  // Both UV lines come from this one message, so both show 0 and neither OV line is touched.
  send(0x6406, 0, "00 00 00 00 00 00 00 00");
  send(0x6207, 2, "41 42 43 44 45 46 47 48");
  EXPECT_EQ(line(5), "Pack Volat Unit :   0   mV");
  EXPECT_EQ(line(4), "Pack Current Unit :   Not read");
  EXPECT_EQ(line(42), "UV Total :   0   times");
  EXPECT_EQ(line(43), "Min Cell Voltage :   0   mV");
  EXPECT_EQ(line(40), "OV Total :   Not read");
  EXPECT_EQ(line(41), "Max Cell Voltage :   Not read");
  // The barcode's part 1 never came: the text stops at its zeros, and the parts missing are named.
  EXPECT_EQ(line(16), "Barcode32 :      Incomplete, missing part : 1 3 4");
  // Once cleared, an item that had been answered goes back to "Not read".
  records.zeroHeader();
  EXPECT_EQ(line(5), "Pack Volat Unit :   Not read");
}

// A record as the pack lays it out, bytes 0 to 31, and the parts it arrives in.
struct RecordCase {
  // The label SCOPED_TRACE prints when a case fails.
  const char* what;
  EepList list;
  // Printed with at least four digits, so 12 reads as 0012.
  uint32_t number;
  // Four 8-byte parts in pack order; nullptr marks a part that is never sent.
  std::array<const char*, 4> parts;
  // Bit n-1 marks part n as answered: 0x0A means parts 2 and 4, so the line names 1 and 3 as
  // missing.
  uint8_t answered;
  const char* line;
};

// In the first case, 12 07 03 gives 2018.7.3 and 0E 05 09 gives 14.5.9. Current FF FF 88 DC is the
// signed 32-bit value -30500, and voltage 9C B8 is 40120. Byte 14 (0x23) gives SOC 35, byte 15
// gives T1, and bytes 16 and 17 give the difference 12. The cycle bytes 39 00 read low byte first
// as 57. In the second case T1 byte F6 is signed, giving -10, and in the fifth case the unsent
// date bytes stay 0 and read as 2000.0.0.
const RecordCase kRecordCases[] = {
    // clang-format off
    {"protection, discharge OC", EepList::Protect, 12,
     {"12 07 03 0E 05 09 FF FF", "88 DC 00 00 9C B8 23 1F", "00 0C 39 00 44 00 00 00", "00 00 00 00 00 00 00 00"},
     0x0F,
     "0012 , Date : 2018.7.3 , Time : 14.5.9 , Protect , Discharge , OC , SOC  : 35 % , Voltage  : 40120 mV , "
     "Current  : -30500 mA , T1  : 31 Deg.C , VoltDiff  : 12 mV , Cycle Cnt  : 57  , "},
    {"causes in their order, T1 below zero", EepList::Lead, 7,
     {"12 07 03 0E 05 09 FF FF", "88 CC 00 00 00 64 05 F6", "00 00 00 00 49 00 00 00", "00 00 00 00 00 00 00 00"},
     0x0F,
     "0007 , Date : 2018.7.3 , Time : 14.5.9 , Protect , Discharge , SC , OV , SOC  : 5 % , Voltage  : 100 mV , "
     "Current  : -30516 mA , T1  : -10 Deg.C , VoltDiff  : 0 mV , Cycle Cnt  : 0  , "},
    {"event on the protection page", EepList::Protect, 1000,
     {"12 01 02 03 04 05 00 00", "00 00 00 00 00 00 00 00", "00 00 00 00 81 00 00 00", "00 00 00 00 00 00 00 00"},
     0x0F,
     "1000 , Date : 2018.1.2 , Time : 3.4.5 , Event , Event : Charge Start , SOC  : 0 % , Voltage  : 0 mV , "
     "Current  : 0 mA , T1  : 0 Deg.C , VoltDiff  : 0 mV , Cycle Cnt  : 0  , "},
    {"event on the LAST page, unnamed code", EepList::Last, 42,
     {"12 01 02 03 04 05 00 00", "00 00 00 00 00 00 00 00", "00 00 00 00 9F 00 00 00", "00 00 00 00 00 00 00 00"},
     0x0F,
     "0042 , Date : 2018.1.2 , Time : 3.4.5 , Event ,   , SOC  : 0 % , Voltage  : 0 mV , Current  : 0 mA , "
     "T1  : 0 Deg.C , VoltDiff  : 0 mV , Cycle Cnt  : 0  , "},
    {"parts 1 and 3 missing", EepList::Lead, 3,
     {nullptr, "00 01 00 00 00 64 05 01", nullptr, "00 00 00 00 00 00 00 00"},
     0x0A,
     "0003 , Date : 2000.0.0 , Time : 0.0.0 , Protect , Charge , SOC  : 5 % , Voltage  : 100 mV , "
     "Current  : 1 mA , T1  : 1 Deg.C , VoltDiff  : 0 mV , Cycle Cnt  : 0  , Incomplete, missing part : 1 3 , "},
    // clang-format on
};

TEST(RecordLine, EachRecordReadsAsItsLine) {
  for (const RecordCase& c : kRecordCases) {
    SCOPED_TRACE(c.what);
    mainwindow::EepBlockBuffer b;
    uint32_t count = 0;
    // Each list has its own record message id; parts sent under another list's id would be
    // ignored.
    const uint16_t id = eepListIds(c.list).record;
    for (uint16_t part = 1; part <= 4; ++part) {
      if (c.parts[part - 1] == nullptr) continue;
      const auto d = bytes8(c.parts[part - 1]);
      AssembleRecord(c.list, b, count, id, part, d.data());
    }
    // The answered mask is passed in directly, not taken from b.partsReceived, so the missing-part
    // suffix follows the mask alone.
    EXPECT_EQ(EepRecordLine(c.list, c.number, b, c.answered), c.line);
  }
}

TEST(RecordLine, TheUrPagesNameTheEventsUpToStorageTemp) {
  // Codes 128 to 139 have names; anything above 139 reads as a single space.
  EXPECT_EQ(UrEventName(128), "Reserve");
  EXPECT_EQ(UrEventName(139), "Storage Temp");
  for (uint8_t code : {140, 141, 142, 143, 255}) EXPECT_EQ(UrEventName(code), " ") << int(code);
}

TEST(RecordAssembler, CountsSumsAndOtherListsMessages) {
  mainwindow::EepBlockBuffer b;
  uint32_t count = 0;
  const auto d = bytes8("00 19 00 00 00 00 00 00");
  // Bytes 0 and 1 of the count message, high byte first: 00 19 gives 25.
  AssembleRecord(EepList::Lead, b, count, link::msg::kEepLeadCount, 0, d.data());
  EXPECT_EQ(count, 25u);
  // Three messages change nothing: the count at index 1, the other list's count, and a record part
  // at index 5, outside 1 to 4. Neither count nor partsReceived moves.
  AssembleRecord(EepList::Lead, b, count, link::msg::kEepLeadCount, 1, bytes8("00 05").data());
  AssembleRecord(EepList::Lead, b, count, link::msg::kEepLastCount, 0, bytes8("00 05").data());
  AssembleRecord(EepList::Lead, b, count, link::msg::kEepLeadRecord, 5, bytes8("01").data());
  EXPECT_EQ(count, 25u);
  EXPECT_EQ(b.partsReceived, 0);

  // The record sum: bytes 0 to 29 summed, its low 16 bits in bytes 30 and 31.
  AssembleRecord(EepList::Last, b, count, link::msg::kEepLastRecord, 1, bytes8("FF FF FF FF FF FF FF FF").data());
  AssembleRecord(EepList::Last, b, count, link::msg::kEepLastRecord, 4, bytes8("00 00 00 00 00 00 07 F8").data());
  EXPECT_EQ(b.byteSum, 8u * 255);
  EXPECT_EQ(b.valid, 1);
  EXPECT_EQ(b.partsReceived, 0x09);
  // Resending part 4 checks the stored sum again; 07 F7 no longer matches 2040, so valid drops to
  // 0.
  AssembleRecord(EepList::Last, b, count, link::msg::kEepLastRecord, 4, bytes8("00 00 00 00 00 00 07 F7").data());
  EXPECT_EQ(b.valid, 0);
}

// One record's bytes through the UR2 assembler and through the CAN store: every field alike but the two that
// each carrier's packs write their own way (the voltage step, the cycle count's byte order).
TEST(RecordAssembler, BothCarriersReadOneRecordAlikeButForVoltageStepAndCycleCountOrder) {
  // 2018.7.3 14:05:09, current FFFF88CC, voltage word 6500, SOC 35, T1 -10, diff 12, cycle bytes 01 39, flag 0xC9.
  std::array<uint8_t, 32> record = {0x12, 0x07, 0x03, 0x0E, 0x05, 0x09, 0xFF, 0xFF, 0x88, 0xCC, 0x00,
                                    0x00, 0x19, 0x64, 0x23, 0xF6, 0x00, 0x0C, 0x01, 0x39, 0xC9, 0x5A};
  // The 22 listed bytes are followed by zeros up to byte 29. The sum of bytes 0 to 29 then goes
  // into bytes 30 and 31, high byte first, so the record is valid on both paths.
  uint32_t sum = 0;
  for (int i = 0; i < 30; ++i) sum += record[i];
  record[30] = static_cast<uint8_t>(sum >> 8);
  record[31] = static_cast<uint8_t>(sum);

  mainwindow::EepBlockBuffer ur;
  uint32_t count = 0;
  Controls controls;
  mainwindow::MainState state;
  mainwindow::CanDecoders decoders(controls, state);
  for (int part = 1; part <= 4; ++part) {
    const uint8_t* d = record.data() + 8 * (part - 1);
    AssembleRecord(EepList::Protect, ur, count, link::msg::kEepProtectionRecord, static_cast<uint16_t>(part), d);
    // The CAN store takes the same four parts; list 1 lands in the protection block buffer read
    // below.
    decoders.StoreCanEepRecordPart(1, part, d);
  }
  const mainwindow::EepBlockBuffer can = state.records.ProtectBlockBuffer.snapshot();

  EXPECT_EQ(ur.voltage, 6500u);
  // The voltage word 0x1964 is 6500 on UR2, and the CAN store doubles it to 13000.
  EXPECT_EQ(can.voltage, 13000u);
  // Cycle bytes 01 39 read low byte first on UR2 (0x3901) and high byte first on CAN (0x0139).
  EXPECT_EQ(ur.cycleCount, 0x3901);
  EXPECT_EQ(can.cycleCount, 0x0139);
  EXPECT_EQ(can.dateTime, ur.dateTime);
  EXPECT_EQ(can.currentHigh, ur.currentHigh);
  EXPECT_EQ(can.currentLow, ur.currentLow);
  EXPECT_EQ(can.current, ur.current);
  // FF FF 88 CC read as a signed 32-bit value is -30516.
  EXPECT_EQ(ur.current, -30516);
  EXPECT_EQ(can.stateOfCharge, ur.stateOfCharge);
  EXPECT_EQ(can.t1, ur.t1);
  EXPECT_EQ(can.voltageDifference, ur.voltageDifference);
  EXPECT_EQ(can.flag, ur.flag);
  EXPECT_EQ(can.raw, ur.raw);
  EXPECT_EQ(can.byteSum, ur.byteSum);
  EXPECT_EQ(ur.valid, 1);
  EXPECT_EQ(can.valid, ur.valid);
  EXPECT_EQ(can.partsReceived, ur.partsReceived);
}

TEST(SaveNames, NamesFromThePackAreMadeSafeAndValidOnesKept) {
  const struct {
    const char* id;
    const char* version;
    const char* name;
  } cases[] = {
      // clang-format off
      {"", "01.05", "EEP_NULL"},
      {"ABC123", "01.05", "EEP_ABC123_V01.05"},
      {"QV-13S 4P", "1.2", "EEP_QV-13S 4P_V1.2"},
      {"../etc", "01.05", "EEP___etc_V01.05"},
      {"A/B\\C", "0..1", "EEP_A_B_C_V0_1"},
      {"A\x01\x1F" "B", "\x7F", "EEP_A__B_V_"},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Id and version come in as Latin-1, so control bytes such as 0x01 and 0x7F reach the
    // sanitizer as they are.
    EXPECT_EQ(EepSaveName(QString::fromLatin1(c.id), QString::fromLatin1(c.version)), QString::fromLatin1(c.name));
  }
  // A 72-character id is cut so the whole name is 64 characters, and the version is dropped with
  // it.
  EXPECT_EQ(EepSaveName(QString(72, 'A'), "1"), "EEP_" + QString(60, 'A'));  // bounded
  // A pair of dots becomes one underscore and a lone dot becomes an underscore, so "..." becomes
  // "_." and "." becomes "_". A single dot inside a name, as in "01.05", is kept.
  EXPECT_EQ(SafeFileName("..."), "_.");
  EXPECT_EQ(SafeFileName("."), "_");
}

TEST(SaveFiles, APageIsItsLinesEachEndedByCrLfTheSeparatorKept) {
  // No lines give no bytes at all, not a bare CR LF.
  EXPECT_EQ(EepPageFileBytes({}), QByteArray());
  // Every line, the separator "\n\r" included, is followed by CR LF, and the character U+00B0 is
  // written as the single byte B0.
  EXPECT_EQ(EepPageFileBytes({"Total Bytes :   0", "\n\r", QString::fromLatin1("\xB0")}),
            QByteArray("Total Bytes :   0\r\n\n\r\r\n\xB0\r\n"));
  // The protection log's column line ends with its own CR LF.
  EXPECT_EQ(ProtectLogHeader(),
            "Date, Time, Pack Current (mA), Pack Voltage (mV), SOC, T1(Deg.C), Volt Diff, Cycle Count, "
            "Ptt/Evt Flag, Chg/Dsg, UT, OT, SC, OC, UV, OV, Event, \r\n");
}

}  // namespace
}  // namespace qv::eeprom
