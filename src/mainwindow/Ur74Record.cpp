/*
 * Decodes a UR74 answer record into the UR page. A Record view reads single bytes, where any
 * offset past the end reads 0, and builds big-endian 16-bit and 40-bit values and zero-ended text
 * from them. DecodeUr74Record checks the leading '!' and takes the cell count from the firmware id
 * into the shared Ur74CellCount. It then fills the cell boxes and their sum, and UpdateCellSpread
 * reads those boxes back to show the spread. The capacity model picked by the model code turns the
 * charge counter into cycles, full charge capacity and health. Flags, state of charge, temperature
 * and current come last.
 */
#include "mainwindow/Ur74Record.h"

#include "mainwindow/CapacityTable.h"
#include "mainwindow/CellSpread.h"

#include "mainwindow/MainFormControls.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace qv::mainwindow {
namespace {

// The most cell boxes a record fills, and also the size of the spread array.
constexpr int kCells = 13;

// A capacity model: design capacity, the cycle count at which the fade levels off, the fade below it
// (numerator per cycle over a denominator) and the share of the design capacity left from there on.
struct CapacityModel {
  uint32_t designCapacity;
  uint32_t cycleThreshold;
  uint32_t fadeNumerator;
  uint32_t fadeDenominator;
  uint32_t endPercent;

  // The fade is linear below the threshold and flat from it on. For example, class 0 at 350 cycles
  // gives 5700 - 350*40*5700/70000 = 5700 - 1140 = 4560, and at 700 cycles or more it gives
  // 5700*60/100 = 3420. Below the threshold the product stays within 32 bits for all three models.
  uint32_t fullChargeCapacity(uint32_t cycles) const {
    if (cycles >= cycleThreshold) return designCapacity * endPercent / 100;
    return designCapacity - cycles * fadeNumerator * designCapacity / fadeDenominator;
  }
};

// Classes 0 and 3 differ only in design capacity. Class 5 loses 30/50000 per cycle (0.06%) against
// 40/70000, levels off at 500 cycles and keeps 70%.
constexpr CapacityModel kModelClass0{5700, 700, 40, 70000, 60};
constexpr CapacityModel kModelClass3{8600, 700, 40, 70000, 60};
constexpr CapacityModel kModelClass5{11600, 500, 30, 50000, 70};

// The model codes (the first ten characters of the firmware id) of the packs with their own capacity model;
// every other code is a class 3 pack.
struct ModelCode {
  const char* code;
  const CapacityModel* model;
};
constexpr std::array<ModelCode, 6> kModelCodes = {{
    {"QV0703A12B", &kModelClass0},
    {"QV1006A14C", &kModelClass3},
    {"QV1006B24C", &kModelClass3},
    {"QV1306A15D", &kModelClass3},
    {"QV1306C25D", &kModelClass3},
    {"QV1310AA6E", &kModelClass5},
}};

class Record {
 public:
  explicit Record(QByteArrayView bytes) : bytes_(bytes) {}
  // Any offset at or past the end reads as 0, so u16, u40, text and bytesEqual never read beyond
  // the view.
  uint8_t at(qsizetype i) const { return i < bytes_.size() ? static_cast<uint8_t>(bytes_[i]) : 0; }
  // Big-endian: byte i is the high byte.
  uint16_t u16(qsizetype i) const { return static_cast<uint16_t>(at(i) << 8 | at(i + 1)); }
  uint64_t u40(qsizetype i) const {
    uint64_t v = 0;
    // Five bytes, big-endian, into the low 40 bits.
    for (qsizetype k = 0; k < 5; ++k) v = v << 8 | at(i + k);
    return v;
  }
  // The text of n bytes from i, ended early by a zero byte.
  QByteArray text(qsizetype i, qsizetype n) const {
    QByteArray t;
    for (qsizetype k = 0; k < n && at(i + k) != 0; ++k) t.append(static_cast<char>(at(i + k)));
    return t;
  }
  bool bytesEqual(qsizetype i, const char* s) const {
    // Only the length of s is compared, so a longer field that starts with s matches. Bytes past
    // the end read 0 and fail against any character of s.
    for (qsizetype k = 0; s[k] != '\0'; ++k) {
      if (at(i + k) != static_cast<uint8_t>(s[k])) return false;
    }
    return true;
  }

 private:
  QByteArrayView bytes_;
};

// The model class (Ur74ModelClass) is not kept between records: every record chooses it again.
const CapacityModel& modelFor(const Record& r) {
  // The first match wins. The code is compared at offset 39, where the firmware id starts.
  for (const ModelCode& m : kModelCodes) {
    if (r.bytesEqual(39, m.code)) return *m.model;
  }
  return kModelClass3;
}

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Without selector Q the temperature is byte 69 halved. With it, byte 68 is signed: from 128 up,
// 256 - t is the value below zero, so 246 shows "-10" in blue. Values below -40 blank the box on
// white, and 101 to 127 show blank.
void showTemperature(Controls& controls, const Record& r, bool selectorQ) {
  if (!selectorQ) {
    controls.setText(ctl::EditT1, QString::number(r.at(69) >> 1));
    return;
  }
  const uint8_t t = r.at(68);
  if (t >= 128) {
    const int below = 256 - t;
    if (below <= 40) {
      controls.setColor(ctl::EditT1, colour::Blue);
      controls.setText(ctl::EditT1, QStringLiteral("-") + QString::number(below));
    } else {
      controls.setText(ctl::EditT1, QString());
      controls.setColor(ctl::EditT1, colour::White);
    }
  } else {
    controls.setText(ctl::EditT1, t <= 100 ? QString::number(t) : QString());
  }
}

// No value when the box holds no number; each caller then stops and leaves the spread boxes
// unchanged.
std::optional<long long> cellNumber(const Controls& controls, int cell) {
  long long v = 0;
  if (!boxInt(controls, ctl::kCellEdits[static_cast<size_t>(cell - 1)], &v)) return std::nullopt;
  return v;
}

}  // namespace

// The scan starts at cell 8, and the first box holding 0 sets the count to the cell before it;
// with no zero the count is 13. For example, boxes 8 to 10 nonzero and box 11 zero give 10 cells.
void UpdateCellSpread(Controls& controls) {
  int count = kCells;
  for (int cell = 8; cell <= kCells; ++cell) {
    const auto v = cellNumber(controls, cell);
    if (!v) return;
    if (*v == 0) {
      count = cell - 1;
      break;
    }
  }
  // Other counts show 0 for all three.
  std::array<long long, kCells> cells{};
  int shown = 0;
  // For any other count, shown stays 0 and the spread is taken over no cells.
  if (count == 7 || count == 10 || count == 13) {
    for (shown = 0; shown < count; ++shown) {
      const auto v = cellNumber(controls, shown + 1);
      if (!v) return;
      cells[static_cast<size_t>(shown)] = *v;
    }
  }
  ShowCellSpread(controls, MaxOf(cells.data(), shown), MinOf(cells.data(), shown));
}

bool DecodeUr74Record(QByteArrayView bytes, Controls& controls, MainState& state, Ur74CellCount& cellCount) {
  const Record r(bytes);
  // The maximum of 200 matches byte 53 being shown halved as the relative state of charge while
  // the bar takes the raw byte.
  controls.setMaximum(ctl::ProgressBarSOC, 200);
  if (r.at(0) != '!') return false;

  bool selectorQ = false;
  // Only a record whose byte 39 is a capital letter carries a firmware id. From it come selector Q
  // (byte 27), the 12-character id and, when bytes 41 and 42 are digits, the cell count:
  // "QV1306A15D" gives 13. Other records keep the count already in force.
  if (r.at(39) >= 'A' && r.at(39) <= 'Z') {
    selectorQ = r.at(27) == 'Q';
    controls.setText(ctl::EditFWID, QString::fromLatin1(r.text(39, 12)));
    if (isDigit(r.at(41)) && isDigit(r.at(42))) cellCount.inForce = (r.at(41) - '0') * 10 + (r.at(42) - '0');
  } else {
    controls.setText(ctl::EditFWID, QString());
  }

  // The shared count is read once, so all 13 boxes and the sum use the same value. Cell n is the
  // 16-bit value at offset 2n-1, which puts the cells in bytes 1 to 26.
  const int inForce = cellCount.inForce.load();
  uint32_t packSum = 0;
  for (int cell = 1; cell <= kCells; ++cell) {
    const Control box = ctl::kCellEdits[static_cast<size_t>(cell - 1)];
    if (inForce >= cell) {
      const uint16_t mv = r.u16(2 * cell - 1);
      packSum += mv;
      controls.setText(box, QString::number(mv));
    } else {
      controls.setText(box, QStringLiteral("0"));
    }
  }
  controls.setText(ctl::EditPackVolt, QString::number(packSum));
  // Reads back the boxes just written, so it must come after them.
  UpdateCellSpread(controls);

  const uint32_t rsoc = r.at(53) >> 1;
  const CapacityModel& model = modelFor(r);
  const uint32_t dc = model.designCapacity;
  // Traced with dc 5700, rsoc 50 and tcc 100000: rem 2850, est 2280 + 100000 = 102280, total
  // 102280, cycles 17. That gives fcc 5700 - 55 = 5645 and asoc 99.
  const uint64_t tcc = r.u40(34) / 7200;
  const uint32_t rem = rsoc * dc / 100;
  const auto est = static_cast<uint64_t>(dc * 0.4 + static_cast<double>(tcc));
  const uint64_t total = rem > est ? rem : est;
  controls.setText(ctl::EditDC, QString::number(dc));
  const auto cycles = static_cast<uint32_t>(total / dc);
  controls.setText(ctl::EditCycleCnt, QString::number(cycles));
  const uint32_t fcc = model.fullChargeCapacity(cycles);
  controls.setText(ctl::EditFCC, QString::number(fcc));
  const uint32_t asoc = fcc * 100 / dc;
  controls.setText(ctl::EditASOC, QString::number(asoc));
  controls.setPosition(ctl::ProgressBarSOH, static_cast<int>(asoc));

  LookupUrBatteryEnergy(controls, state.battery);
  ShowUrSohEnergy(controls);
  controls.setText(ctl::EditTCC, QString::number(total));

  // Bits 0 to 4 of byte 52 turn OVF, UVF, OCF, SCF and OTF red when set and white when clear.
  const uint8_t flags = r.at(52);
  constexpr std::array<Control, 5> kFlagBoxes = {ctl::EditOVF, ctl::EditUVF, ctl::EditOCF, ctl::EditSCF, ctl::EditOTF};
  for (int bit = 4; bit >= 0; --bit) {
    controls.setColor(kFlagBoxes[bit], (flags >> bit & 1) != 0 ? colour::Red : colour::White);
  }

  controls.setMaximum(ctl::ProgressBarSOC, 200);
  // The bar takes the raw byte against the 200 maximum, while the text shows the halved value.
  controls.setPosition(ctl::ProgressBarSOC, r.at(53));
  controls.setText(ctl::EditRSOC, QString::number(rsoc));

  // Looked up again after the SOC boxes are set, before the SOC energy is shown.
  LookupUrBatteryEnergy(controls, state.battery);
  ShowUrSocEnergy(controls);

  showTemperature(controls, r, selectorQ);

  const QString current = QString::number(r.u16(70));
  // The current is unsigned at bytes 70 and 71, and bit 0x40 of byte 54 adds a leading minus.
  controls.setText(ctl::EditPackCurrent, (r.at(54) & 0x40) != 0 ? QStringLiteral("-") + current : current);
  return true;
}

}  // namespace qv::mainwindow
