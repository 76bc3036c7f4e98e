/*
 * Turns the data bytes of received CAN messages into text and colours on the main window's
 * controls and into the shared records in MainState. Each Show method takes the eight data bytes
 * of one message, reads its fields with the little- or big-endian helpers, and writes one or more
 * boxes. Several derived values are computed from numbers already standing in other boxes, so
 * those boxes must have been filled by earlier messages. Fields that arrive in parts (model name,
 * barcode, cell voltages, EEP record) are gathered across calls in state reached through with().
 */
#include "mainwindow/CanDecoders.h"

#include "link/Bytes.h"
#include "mainwindow/CapacityTable.h"
#include "mainwindow/EepRecordParts.h"

#include "link/ConfigFormControls.h"
#include "mainwindow/MainFormControls.h"
#include "platform/Text.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace qv::mainwindow {

namespace {

using link::kProtocolCan;
using link::kProtocolUr;

using link::be16;
using link::be32;
using link::le16;
using link::le32;

// Copies the data bytes up to the first blank, at most eight, to the field from `at`.
void copyUpToBlank(const uint8_t d[8], char* at) {
  // A blank ends the copy, so 'AB C' copies only 'AB'. No terminator is written, which is why the
  // caller clears the field first.
  for (int i = 0; i < 8 && d[i] != ' '; ++i) at[i] = static_cast<char>(d[i]);
}

// Reads the box through boxInt and widens the result. When boxInt fails it returns false and
// leaves *out untouched.
bool boxWholeNumber(const Controls& controls, Control box, long double* out) {
  long long n = 0;
  if (!boxInt(controls, box, &n)) return false;
  *out = static_cast<long double>(n);
  return true;
}

// A result that is no finite number (a zero divisor) leaves the box as it was; the energy shares, which have no
// divisor, go through ShowEnergyShare instead.
void showTruncated(Controls& controls, Control box, long double value) {
  if (const std::optional<QString> text = TruncatedDecimal(value)) controls.setText(box, *text);
}

// The status boxes of the 0x400 broadcast: each shows its bit in its colour, silver when the bit is clear.
enum Word { kCr, kAsr1 };
// word selects which little-endian word of the data holds the bit: kCr reads bytes 0 and 1, and
// kAsr1 reads bytes 2 and 3.
struct StatusBox {
  Control name;
  Word word;
  int bit;
  Colour set;
};
// ASR1 bit 4 and CR bits 3 to 13 have no box here, so they are never shown.
constexpr StatusBox kStatusBoxes[] = {
    {ctl::Edit400hASR1Bit0FD, kAsr1, 0, colour::Lime},      {ctl::Edit400hASR1Bit1NED, kAsr1, 1, colour::Lime},
    {ctl::Edit400hASR1Bit2CHGFET, kAsr1, 2, colour::Lime},  {ctl::Edit400hASR1Bit3DSGFET, kAsr1, 3, colour::Lime},
    {ctl::Edit400hASR1Bit5DSG, kAsr1, 5, colour::Lime},     {ctl::Edit400hASR1Bit6FC, kAsr1, 6, colour::Lime},
    {ctl::Edit400hASR1Bit7CHG, kAsr1, 7, colour::Lime},     {ctl::Edit400hASR1Bit8TCA, kAsr1, 8, colour::Red},
    {ctl::Edit400hASR1Bit9COV, kAsr1, 9, colour::Red},      {ctl::Edit400hASR1Bit10CUV, kAsr1, 10, colour::Red},
    {ctl::Edit400hASR1Bit11OCC, kAsr1, 11, colour::Red},    {ctl::Edit400hASR1Bit12SCD, kAsr1, 12, colour::Red},
    {ctl::Edit400hASR1Bit13OCD, kAsr1, 13, colour::Red},    {ctl::Edit400hASR1Bit14TDA, kAsr1, 14, colour::Red},
    {ctl::Edit400hASR1Bit15CHVPA, kAsr1, 15, colour::Lime}, {ctl::Edit400hCRBit0Approval, kCr, 0, colour::Lime},
    {ctl::Edit400hCRBit1CReduct1, kCr, 1, colour::Lime},    {ctl::Edit400hCRBit2CReduct2, kCr, 2, colour::Lime},
    {ctl::Edit400hCRBit14SW1, kCr, 14, colour::Red},        {ctl::Edit400hCRBit15SW2, kCr, 15, colour::Red},
};

}  // namespace

CanDecoders::CanDecoders(Controls& controls, MainState& state) : controls_(controls), state_(state) {}

// Example: bytes 0x01 0x40 give a CR of 0x4001, so Approval (bit 0) turns lime, SW1 (bit 14) turns
// red, and the other CR boxes turn silver.
void CanDecoders::ShowCanStatusRegisters(const uint8_t d[8]) {
  const uint16_t words[] = {le16(d), le16(d + 2)};
  for (const StatusBox& box : kStatusBoxes) {
    controls_.setColor(box.name, (words[box.word] >> box.bit & 1) != 0 ? box.set : colour::Silver);
  }
}

// The voltage is bytes 0 to 3 read as unsigned. The current is bytes 4 to 7 read as signed, so F6
// FF FF FF shows -10.
void CanDecoders::ShowCanPackVoltageCurrent(const uint8_t d[8]) {
  controls_.setText(ctl::Edit401hPackVoltage, QString::number(le32(d)));
  controls_.setText(ctl::Edit401hPackCurrent, QString::number(static_cast<int32_t>(le32(d + 4))));
}

void CanDecoders::ShowCanCapacity(const uint8_t d[8]) {
  const QString rsoc = QString::number(le32(d));
  controls_.setText(ctl::Edit402hRBtyWhCapPercentage, rsoc);
  controls_.setText(ctl::Edit402hABtyWhCapmWh, QString::number(le32(d + 4)));
  controls_.setText(ctl::EditRSOC, rsoc);

  // RSOC is read back from the box just written. With capacity 100, ASOC 90 and RSOC 50 the share
  // is 100 × 0.9 × 0.5 = 45. If any of the three boxes fails to parse, the share box is left as it
  // was.
  long double capacity = 0, asoc = 0, rsocBox = 0;
  if (!boxNumber(controls_, ctl::Edit_Battery_Capacity_BRCAN, &capacity) ||
      !boxNumber(controls_, ctl::EditASOC, &asoc) || !boxNumber(controls_, ctl::EditRSOC, &rsocBox))
    return;
  ShowEnergyShare(controls_, ctl::Edit_BRCAN_SOC_Wh, capacity * (asoc * 0.01) * (rsocBox * 0.01));
}

void CanDecoders::ShowCanHealth(const uint8_t d[8]) {
  const uint16_t health = le16(d);
  // What the health word means depends on the protocol chosen in the configuration form; any other
  // index writes nothing.
  switch (controls_.itemIndex(link::ctl::RadioGroup_Protocol)) {
    case kProtocolCan: {
      controls_.setText(ctl::Edit_403h_RSOH, QString::number(health));
      controls_.setText(ctl::EditASOC, QString::number(health));
      controls_.setText(ctl::Edit403hBatteryPackSOHmWh, QString::number(le32(d + 4)));
      long double capacity = 0, asoc = 0;
      if (!boxNumber(controls_, ctl::Edit_Battery_Capacity_BRCAN, &capacity) ||
          !boxNumber(controls_, ctl::EditASOC, &asoc))
        return;
      // ASOC was just set from the health word, so health 80 with capacity 200 gives 0.8 × 200 =
      // 160.
      ShowEnergyShare(controls_, ctl::Edit_BRCAN_SOH_Capacity, (asoc * 0.01) * capacity);
      break;
    }
    // Under UR the word is read in hundredths with integer division: 9550 shows 95.
    case kProtocolUr: controls_.setText(ctl::EditASOC, QString::number(health / 100)); break;
    default: break;
  }
}

void CanDecoders::ShowCanModelName(int half, const uint8_t d[8]) {
  // Half 1 stores the firmware id text and arms the flag. Half 2 shows the joined text only if a
  // half 1 came since the last half 2, so a lone second half updates the record but not the box.
  if (half == 1) {
    state_.firmwareIdText.set(link::fieldText(d, 8));
    modelNameFirstHalf_ = true;
  } else {
    if (modelNameFirstHalf_) {
      controls_.setText(ctl::Edit_ModelName, platform::big5Text(state_.firmwareIdText.append(link::fieldText(d, 8))));
    }
    modelNameFirstHalf_ = false;
  }
  // The first half starts the field afresh; the second replaces its own eight characters whole, so that a
  // shorter second half keeps nothing of an earlier one.
  state_.records.EVT_TEST_SET.with([&](EvtTestSet& set) {
    // Half 2 starts at position 8, so ModelName must hold at least 16 characters.
    const auto from = set.ModelName.begin() + (half == 1 ? 0 : 8);
    std::fill(from, half == 1 ? set.ModelName.end() : from + 8, '\0');
    copyUpToBlank(d, &*from);
  });
}

void CanDecoders::ShowCanFwVersion(const uint8_t d[8]) {
  // Bytes 0 and 1 are joined with a dot: 2 and 5 show "2.5", and 2 and 15 show "2.15".
  controls_.setText(ctl::Edit_FWVer, QString::number(d[0]) + "." + QString::number(d[1]));
}

// Each count goes to two boxes. Only the series count is kept in the test record, and
// ShowCanFullChargeCapacity later divides by the Edit_CellSeries box set here.
void CanDecoders::ShowCanCellConfig(const uint8_t d[8]) {
  const QString series = QString::number(d[0]);
  const QString parallel = QString::number(d[1]);
  controls_.setText(ctl::EditCellSeries, series);
  controls_.setText(ctl::Edit_CellSeries, series);
  controls_.setText(ctl::EditCellParallel, parallel);
  controls_.setText(ctl::Edit_CellParallel, parallel);
  state_.records.EVT_TEST_SET.with([&](EvtTestSet& set) { set.CellSeries = d[0]; });
}

// Takes no data and works only from boxes that earlier messages filled. Capacity 100, health 90
// and series 10 give 100 × 0.9 × 1000 / (10 × 3.6) = 2500; a series of 0 gives no finite result,
// so the box stays as it was.
void CanDecoders::ShowCanFullChargeCapacity() {
  long double capacity = 0, health = 0, series = 0;
  if (!boxWholeNumber(controls_, ctl::Edit_Battery_Capacity_BRCAN, &capacity) ||
      !boxWholeNumber(controls_, ctl::EditASOC, &health) || !boxWholeNumber(controls_, ctl::Edit_CellSeries, &series))
    return;
  showTruncated(controls_, ctl::EditFullChargeCapacity, capacity * (health * 0.01) * 1000 / (series * 3.6));
}

void CanDecoders::ShowCanDesignVoltage(const uint8_t d[8]) {
  // Big-endian, unlike the broadcast values: bytes 0x01 0x2C show 300.
  controls_.setText(ctl::EditDesignVoltage, QString::number(be16(d)));
}

void CanDecoders::ShowCanDesignCapacity(const uint8_t d[8]) {
  controls_.setText(ctl::EditDesignCapacity, QString::number(be16(d)));
}

// Quarter q fills characters 8(q−1) to 8(q−1)+7, and the dispatcher passes only quarters 1 to 4. A
// blank in the data writes nothing, so the buffer character at that place stays.
void CanDecoders::ShowCanBarcode32(int quarter, const uint8_t d[8]) {
  const BarcodeField field = state_.records.CanBarcodeBuffer.with([&](BarcodeField& buffer) {
    char* at = buffer.data() + 8 * (quarter - 1);
    for (int i = 0; i < 8; ++i) {
      if (d[i] != ' ') at[i] = static_cast<char>(d[i]);
    }
    return buffer;
  });
  // The box shows the copy only up to its first zero byte, so a zero in an earlier quarter hides
  // the quarters after it.
  const auto end = std::find(field.begin(), field.end(), '\0');
  controls_.setText(ctl::Edit_Barcode32_RW, platform::big5Text(QByteArrayView(field.data(), end - field.begin())));
}

// Index k carries cells 4k−3 to 4k as big-endian pairs. Index 4 carries only cell 13, so index 2
// fills array slots 4 to 7.
void CanDecoders::ShowCanCellVolts(int index, const uint8_t d[8]) {
  const int first = 4 * (index - 1);  // cell number less one
  const int count = index == 4 ? 1 : 4;
  state_.records.CellVoltArray.with([&](CanCellVolts& cells) {
    for (int i = 0; i < count; ++i) {
      const uint16_t mv = be16(d + 2 * i);
      cells.volts[static_cast<size_t>(first + i)] = mv;
      // nonZeroCount counts the non-zero readings received, not distinct cells, and stops at 255.
      // A repeated message adds its cells again until ResetCellCount zeroes the count.
      if (mv != 0 && cells.nonZeroCount < UINT8_MAX) ++cells.nonZeroCount;
    }
  });
  for (int i = 0; i < count; ++i) {
    controls_.setText(ctl::kCellEdits[static_cast<size_t>(first + i)], QString::number(be16(d + 2 * i)));
  }
}

void CanDecoders::ShowCanTotalChargeCapacity(const uint8_t d[8]) {
  controls_.setText(ctl::EditTotalChargeCapcity, QString::number(be32(d)));
}

// Byte 0 counts years from 2000. The seconds of the day come from bytes 3 to 5: hour 1, minute 2
// and second 3 give 3723.
void CanDecoders::ShowCanRtc(const uint8_t d[8]) {
  const int year = 2000 + d[0];
  const auto n = [&](int i) { return QString::number(d[i]); };
  controls_.setText(ctl::EditRTC,
                    " " + QString::number(year) + "." + n(1) + "." + n(2) + "  " + n(3) + ":" + n(4) + ":" + n(5));
  controls_.setText(ctl::Edit_RTC, controls_.text(ctl::EditRTC));
  state_.records.EVT_TEST.with([&](EvtTest& test) {
    test.PackRtcYear = year;
    test.PackRtcMonth = d[1];
    test.PackRtcDay = d[2];
    test.PackRtcHour = d[3];
    test.PackRtcMinute = d[4];
    test.PackRtcSecond = d[5];
    test.PackRtcDate = year * 10000 + d[1] * 100 + d[2];
    test.PackRtcSeconds = d[3] * 3600 + d[4] * 60 + d[5];
  });
}

void CanDecoders::ShowCanCycleCount(const uint8_t d[8]) {
  const QString cycles = QString::number(be32(d));
  controls_.setText(ctl::EditCycleCount, cycles);
  controls_.setText(ctl::Edit_CycleCount, cycles);
}

void CanDecoders::ShowCanRemainCapacity(const uint8_t d[8]) {
  controls_.setText(ctl::EditRemainCapacity, QString::number(be32(d)));
}

void CanDecoders::ShowCanShippingMode(const uint8_t d[8]) {
  // Only bit 0 of byte 0 counts. The DAT label shows OK for every answer, whatever the bit.
  const bool enabled = (d[0] & 0x01) != 0;
  controls_.setText(ctl::Label_ShippingMode_RX_DAT, QStringLiteral("DAT : OK"));
  controls_.setChecked(ctl::CheckBox_ShippingModeReadOnly, enabled);
  controls_.setText(ctl::CheckBox_ShippingModeReadOnly,
                    enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
}

// Parts are taken while the buffer is free (canBlock 0) or already holds this block; a part of
// another block is dropped whole. Part p uses bit 1 << (p−1); status 0 sets it, any other value
// clears it, and the part is stored either way.
void CanDecoders::StoreCanEepRecordPart(int block, int part, const uint8_t d[8], uint8_t status) {
  state_.records.ProtectBlockBuffer.with([&](EepBlockBuffer& b) {
    if (b.canBlock != 0 && b.canBlock != block) return;
    const auto bit = static_cast<uint8_t>(1u << (part - 1));
    if (status == 0) {
      b.partsAccepted |= bit;
    } else {
      b.partsAccepted &= static_cast<uint8_t>(~bit);
    }
    // A CAN pack's record: its own voltage step and cycle-count byte order (EepRecordParts.h says why).
    StoreEepRecordPart(b, part, d, kCanRecordForm, true);
  });
}

// Writes byte 5 to whatever box setWakeUpLineTypeBox chose. The dispatcher calls this only for
// parameter index 1.
void CanDecoders::ShowWakeUpLineType(const uint8_t d[8]) {
  controls_.setText(wakeUpLineTypeBox_, QString::number(d[5]));
}

}  // namespace qv::mainwindow
