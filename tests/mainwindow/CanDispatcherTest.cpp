// The CAN frame dispatcher: which frames reach a decoder, the answer flags byte by byte, the pairing of answer
// data with the header before it, and the cell spread over the non-zero count.

#include "CanRig.h"
#include "mainwindow/MainFormControls.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace qv {
namespace {

using mainwindow::CanAckFamily;
using mainwindow::CanAckFlags;

class CanDispatch : public test::CanRig {
 protected:
  // Reads every family's answered byte into one array, so a test can check that one header changed
  // its own family and left all others as they were.
  std::array<uint8_t, CanAckFlags::kFamilies> answered() {
    std::array<uint8_t, CanAckFlags::kFamilies> bytes{};
    for (int f = 0; f < CanAckFlags::kFamilies; ++f) bytes[f] = can.ackFlags().answered(static_cast<CanAckFamily>(f));
    return bytes;
  }
  uint8_t accepted(CanAckFamily f) { return can.ackFlags().accepted(f); }
  // Reads only the nonZeroCount field of the cell array's snapshot, which the tests below compare
  // with the number of non-zero cells counted so far.
  uint8_t cellCount() { return state.records.CellVoltArray.snapshot().nonZeroCount; }
  // Returns the high, low and difference boxes in that order; each expected spread in the tests is
  // listed in the same order.
  std::array<QString, 3> spread() {
    return {text(mainwindow::ctl::Edit_HVlot), text(mainwindow::ctl::Edit_LVolt), text(mainwindow::ctl::Edit_VoltDiff)};
  }
};

// The case table maps each command and index to a family and a bit; for example 0x6502 with index
// 0x204 sets 0x80 in family 7, and 0x301 moves on to family 8.
TEST_F(CanDispatch, EachAnswerHeaderSetsItsOwnFlagBitWhateverItsStatus) {
  const struct {
    uint16_t command, index;
    int family;
    uint8_t bit;
  } cases[] = {
      {0x000A, 1, 0, 0x01},     {0x000A, 2, 0, 0x02},     {0x2008, 1, 1, 0x01},     {0x2008, 2, 1, 0x02},
      {0x200A, 1, 2, 0x01},     {0x200A, 4, 2, 0x08},     {0x200B, 0, 3, 0x01},     {0x4008, 1, 4, 0x01},
      {0x4009, 1, 5, 0x01},     {0x4009, 2, 5, 0x02},     {0x4009, 3, 5, 0x04},     {0x4009, 4, 5, 0x08},
      {0x4209, 0, 6, 0x01},     {0x6502, 0x101, 7, 0x01}, {0x6502, 0x104, 7, 0x08}, {0x6502, 0x201, 7, 0x10},
      {0x6502, 0x204, 7, 0x80}, {0x6502, 0x301, 8, 0x01}, {0x6502, 0x304, 8, 0x08},
  };
  for (const auto& c : cases) {
    for (uint8_t status : {0, 1}) {
      SCOPED_TRACE(testing::Message() << std::hex << c.command << " " << c.index << " status " << int(status));
      const auto family = static_cast<CanAckFamily>(c.family);
      // Clearing the family first means the expected byte is exactly c.bit and not merged with
      // earlier cases, while `before` keeps the other families' bytes for comparison.
      can.ackFlags().clear(family);
      const auto before = answered();
      header(c.command, c.index, status);
      auto expected = before;
      expected[c.family] = c.bit;
      EXPECT_EQ(answered(), expected);
      // Status 0 sets the same bit in the accepted byte; status 1 sets the answered bit but leaves
      // the accepted byte at 0.
      EXPECT_EQ(accepted(family), status == 0 ? c.bit : 0);
    }
  }
}

TEST_F(CanDispatch, OtherPairsSetNothingAndAClearTakesOneFamilyOnly) {
  header(0x200A, 2);
  header(0x4009, 1);
  const auto before = answered();
  // These pairs fall outside the indices the table above accepts, such as 0x000A with index 0 or
  // 3, so none of them may set any flag.
  for (auto [command, index] : std::vector<std::pair<uint16_t, uint16_t>>{
           {0x000A, 0}, {0x000A, 3}, {0x200B, 1}, {0x6502, 0x100}, {0x6502, 0x105}, {0x6502, 0x401}, {0x1001, 1}}) {
    header(command, index);
  }
  EXPECT_EQ(answered(), before);

  can.ackFlags().clear(CanAckFamily::Barcode32Write);
  EXPECT_EQ(can.ackFlags().answered(CanAckFamily::Barcode32Write), 0);
  EXPECT_EQ(can.ackFlags().answered(CanAckFamily::Barcode32Read), 0x02);
  EXPECT_EQ(accepted(CanAckFamily::Barcode32Read), 0x02);
}

// The accepted bit follows the latest status for the part: status 1 leaves it at 0, status 0 sets
// 0x04, and status 2 clears it again while the answered byte stays 0x04.
TEST_F(CanDispatch, ALaterAnswerDecidesWhetherAPartWasAccepted) {
  header(0x4009, 3, 1);
  EXPECT_EQ(accepted(CanAckFamily::Barcode32Write), 0);
  header(0x4009, 3, 0);
  EXPECT_EQ(accepted(CanAckFamily::Barcode32Write), 0x04);
  header(0x4009, 3, 2);
  EXPECT_EQ(can.ackFlags().answered(CanAckFamily::Barcode32Write), 0x04);
  EXPECT_EQ(accepted(CanAckFamily::Barcode32Write), 0);
}

TEST_F(CanDispatch, TheSecondHalfOfTheShortBarcodeWriteWithdrawsTheFirst) {
  header(0x4008, 1);
  EXPECT_EQ(can.ackFlags().answered(CanAckFamily::Barcode16Write), 0x01);
  header(0x4008, 2);
  EXPECT_EQ(can.ackFlags().answered(CanAckFamily::Barcode16Write), 0);
  EXPECT_EQ(accepted(CanAckFamily::Barcode16Write), 0);
}

TEST_F(CanDispatch, AnswerDataGoesWhereTheHeaderBeforeItSaysAndOnlyOnce) {
  header(0x200A, 3, 5);
  EXPECT_EQ(can.ackFlags().answered(CanAckFamily::Barcode32Read), 0x04);
  // The answer is for index 3, so its eight bytes go to offset (3 - 1) * 8 = 16 of the barcode
  // buffer.
  frame(link::kCanAnswerData, "41 42 43 44 45 46 47 48");
  // Once the data has been used, the stored header reads as command 0, index 0, status 1, so a
  // second data frame finds no header to pair with.
  const auto spent = can.lastAnswerHeader();
  EXPECT_EQ(spent.command, 0);
  EXPECT_EQ(spent.index, 0);
  EXPECT_EQ(spent.status, 1);
  const auto barcode = state.records.CanBarcodeBuffer.snapshot();
  EXPECT_EQ(QByteArray(barcode.data() + 16, 8), "ABCDEFGH");
  // The text stops at the zero that the first quarters still hold.
  EXPECT_EQ(text(mainwindow::ctl::Edit_Barcode32_RW), "");

  header(0x0005, 0);
  // Bytes 01 0C give 1 and 12, shown as "1.12"; the next frame "02 03" finds the header already
  // used and changes nothing.
  frame(link::kCanAnswerData, "01 0C");
  frame(link::kCanAnswerData, "02 03");
  EXPECT_EQ(text(mainwindow::ctl::Edit_FWVer), "1.12");

  // No header at all: nothing but the spent header's status.
  frame(link::kCanAnswerData, "05 06");
  EXPECT_EQ(text(mainwindow::ctl::Edit_FWVer), "1.12");
  EXPECT_EQ(can.lastAnswerHeader().status, 1);
}

TEST_F(CanDispatch, BroadcastsNeedDataAndNoFlagWhileAnswersAreTakenAnyway) {
  // A length of 0, a set flag and an extended id are all refused for a broadcast; only the frame
  // with length 15 is shown, and its first bytes, 10 27 read little-endian, give 0x2710 = 10000.
  frame(0x401, "10 27 00 00 18 FC FF FF", 0);
  frame(0x401, "10 27 00 00 18 FC FF FF", 8, 1);
  frame(0x20000401, "10 27 00 00 18 FC FF FF");
  EXPECT_EQ(text(mainwindow::ctl::Edit401hPackVoltage), "");
  frame(0x401, "10 27 00 00 18 FC FF FF", 15);
  EXPECT_EQ(text(mainwindow::ctl::Edit401hPackVoltage), "10000");

  // A header with length 0 (or with the flag, which hands on zero data) is command 0, index 0, status 0.
  header(0x0005, 0, 3);
  frame(link::kCanAnswerHeader, "", 0);
  EXPECT_EQ(can.lastAnswerHeader().command, 0);
  EXPECT_EQ(can.lastAnswerHeader().status, 0);
  header(0x0005, 0);
  frame(link::kCanAnswerData, "", 0, 1);
  EXPECT_EQ(text(mainwindow::ctl::Edit_FWVer), "0.0");
}

TEST_F(CanDispatch, TheParameterAnswerNeedsEightBytesAndItsType) {
  // Only seven bytes arrive, so the answer is ignored even though the type 0x92 and index 1 are
  // right.
  frame(0x404, "92 01 00 00 00 05 00 00", 7);
  EXPECT_EQ(text(test::paraCtl::Edit_WakeUpLineType), "");
  frame(0x404, "91 01 00 00 00 07 00 00");
  frame(0x404, "90 01 00 00 00 07 00 00");
  frame(0x404, "93 01 00 00 00 07 00 00");
  EXPECT_EQ(text(test::paraCtl::Edit_WakeUpLineType), "");
  // The box is the wake-up line type's, index 1: another index's value is not its own.
  frame(0x404, "92 00 00 00 00 05 00 00");
  frame(0x404, "92 FF 00 00 00 05 00 00");
  EXPECT_EQ(text(test::paraCtl::Edit_WakeUpLineType), "");
  frame(0x404, "92 01 00 00 00 05 00 00");
  EXPECT_EQ(text(test::paraCtl::Edit_WakeUpLineType), "5");
}

TEST_F(CanDispatch, TheSpreadCoversTheNonZeroCountOfTheFirstCells) {
  const struct {
    const char* cells;
    uint8_t count;
    std::array<QString, 3> spread;
  } cases[] = {
      {"0C E4 0C EE 0C DA 00 00", 3, {"3310", "3290", "20"}},
      {"0C E4 0C EE 00 00 0C DA", 3, {"3310", "0", "3310"}},
      {"00 00 00 00 00 00 00 00", 0, {"0", "0", "0"}},
      {"0C E4 00 00 00 00 00 00", 1, {"3300", "3300", "0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cells);
    // Resetting the count before each case keeps one case's count from carrying into the next.
    can.ResetCellCount();
    answer(0x1001, 1, c.cells);
    EXPECT_EQ(cellCount(), c.count);
    EXPECT_EQ(spread(), c.spread);
  }
}

TEST_F(CanDispatch, TheSpreadFollowsTheCellsOfACycleAndShowsAgainForAnyIndex) {
  can.ResetCellCount();
  answer(0x1001, 1, "0C E4 0C E5 0C E6 0C E7");
  answer(0x1001, 2, "0C E8 0C E9 0C EA 0C EB");
  answer(0x1001, 3, "0C EC 0C ED 0C EE 0C EF");
  // Only 0C D0 = 3280 counts as cell 13, giving a count of 13, a high of 0x0CEF = 3311 and a
  // spread of 3311 - 3280 = 31.
  answer(0x1001, 4, "0C D0 FF FF");
  EXPECT_EQ(text(mainwindow::ctl::EditVCell13), "3280");
  EXPECT_EQ(cellCount(), 13);
  EXPECT_EQ(spread(), (std::array<QString, 3>{"3311", "3280", "31"}));

  // Writing "x" into the high box shows that the answer for index 5 writes the spread again even
  // though no cell changed.
  controls.setText(mainwindow::ctl::Edit_HVlot, "x");
  answer(0x1001, 5, "FF FF FF FF FF FF FF FF");
  EXPECT_EQ(spread(), (std::array<QString, 3>{"3311", "3280", "31"}));
  EXPECT_EQ(cellCount(), 13);
}

TEST_F(CanDispatch, TheCountSaturatesAndTheSpreadStaysWithinThirteenCells) {
  // Cell answers outside monitoring never reset the count.
  state.records.CellVoltArray.with([](auto& cells) { cells.volts.fill(3300); });
  // Each answer adds four non-zero cells, so 70 answers would reach 280; the count stops at 255.
  for (int i = 0; i < 70; ++i) answer(0x1001, 1, "0C E4 0C E4 0C E4 0C E4");
  EXPECT_EQ(cellCount(), 255);
  answer(0x1001, 4, "0C 1C");
  EXPECT_EQ(cellCount(), 255);
  // Even with a count of 255 the spread covers only 13 cells: the twelve at 3300 and cell 13 at
  // 0x0C1C = 3100.
  EXPECT_EQ(spread(), (std::array<QString, 3>{"3300", "3100", "200"}));
}

TEST_F(CanDispatch, MaxAndMinOfTheFirstValues) {
  const uint16_t values[] = {5, 9, 1, 9, 0};
  // With a count of 0 the maximum is still the first value, 5; with a count of 5 the minimum
  // includes the trailing 0.
  EXPECT_EQ(mainwindow::MaxOfU16(values, 0), 5);
  EXPECT_EQ(mainwindow::MinOfU16(values, 1), 5);
  EXPECT_EQ(mainwindow::MaxOfU16(values, 3), 9);
  EXPECT_EQ(mainwindow::MinOfU16(values, 3), 1);
  EXPECT_EQ(mainwindow::MinOfU16(values, 5), 0);
}

}  // namespace
}  // namespace qv
