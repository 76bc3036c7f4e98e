/*
 * Maps each EEPROM list to its count and record message IDs, assembles a list's answers into a
 * count and a record buffer, and turns a buffered record into one text line. AssembleRecord takes
 * answers in any order: the count message sets the count, and record parts 1 to 4 go through
 * StoreEepRecordPart. EepRecordLine then formats the buffer and names any parts that were not
 * answered.
 */
#include "eeprom/EepBlocks.h"

#include "eeprom/CanRecordLines.h"
#include "link/Bytes.h"
#include "link/PackMessages.h"
#include "mainwindow/EepRecordParts.h"

namespace qv::eeprom {

namespace msg = link::msg;

EepListIds eepListIds(EepList list) {
  switch (list) {
    case EepList::Protect: return {msg::kEepProtectionCount, msg::kEepProtectionRecord};
    case EepList::Lead: return {msg::kEepLeadCount, msg::kEepLeadRecord};
    case EepList::Last: return {msg::kEepLastCount, msg::kEepLastRecord};
  }
  // Reached only for a value outside the three lists, which gets the pair {0, 0}.
  return {0, 0};
}

QString UrEventName(uint8_t code) {
  constexpr uint8_t kLastUrEvent = 139;
  // Codes above 139, and codes without a name, give a single space, so the line's event piece is
  // never empty.
  const QString name = code <= kLastUrEvent ? EepEventName(code) : QString();
  return name.isEmpty() ? QStringLiteral(" ") : name;
}

void AssembleRecord(EepList list, mainwindow::EepBlockBuffer& b, uint32_t& count, uint16_t id, uint16_t index,
                    const uint8_t d[8]) {
  const EepListIds ids = eepListIds(list);
  if (id == ids.count) {
    // Only index 0 of the count message sets the count, from be16 of its bytes; other indexes are
    // dropped.
    if (index == 0) count = link::be16(d);
    return;
  }
  if (id != ids.record || index < 1 || index > 4) return;
  // A UR2 pack's record: its own voltage step and cycle-count byte order (EepRecordParts.h says why).
  mainwindow::StoreEepRecordPart(b, index, d, mainwindow::kUr2RecordForm, list == EepList::Protect);
}

QString EepRecordLine(EepList list, uint32_t number, const mainwindow::EepBlockBuffer& b, uint8_t partsAnswered) {
  static const QString kSep = QStringLiteral(" , ");
  const auto n = [](long long v) { return QString::number(v); };
  QString line;
  const auto piece = [&](const QString& p) { line += p + kSep; };

  QString numberText = n(number);
  // Numbers below 1000 are padded to four digits: 7 gives 0007, while 1234 stays as it is.
  if (number < 1000) numberText = QString(4 - numberText.size(), '0') + numberText;
  piece(numberText);
  const auto& t = b.dateTime;
  piece("Date : " + n(t[0] + 2000) + "." + n(t[1]) + "." + n(t[2]));
  piece("Time : " + n(t[3]) + "." + n(t[4]) + "." + n(t[5]));
  // Bit 7 marks an event, named from the whole flag byte. Otherwise the record is a protection:
  // bit 6 chooses Discharge over Charge, and bits 5 to 0 add their causes, so 0x41 gives Discharge
  // and OV.
  if ((b.flag & 0x80) != 0) {
    piece("Event");
    piece(list == EepList::Protect ? "Event : " + UrEventName(b.flag) : UrEventName(b.flag));
  } else {
    piece("Protect");
    piece((b.flag & 0x40) != 0 ? "Discharge" : "Charge");
    static const char* const kCauses[] = {"UT", "OT", "SC", "OC", "UV", "OV"};  // bits 5 to 0
    for (int bit = 5; bit >= 0; --bit) {
      if ((b.flag & (1u << bit)) != 0) piece(kCauses[5 - bit]);
    }
  }
  // Outside the protection list, the current is the sum of its high and low fields, added as
  // unsigned and read back as signed.
  const int32_t current =
      list == EepList::Protect ? b.current : static_cast<int32_t>(static_cast<uint32_t>(b.currentHigh) + b.currentLow);
  piece("SOC  : " + n(b.stateOfCharge) + " %");
  piece("Voltage  : " + n(b.voltage) + " mV");
  piece("Current  : " + n(current) + " mA");
  piece("T1  : " + n(b.t1) + " Deg.C");
  piece("VoltDiff  : " + n(b.voltageDifference) + " mV");
  piece("Cycle Cnt  : " + n(b.cycleCount) + " ");
  // Parts 1 to 4 are bits 0 to 3 of partsAnswered, so 0b0101 lists 2 4 as missing. Every piece,
  // the last included, ends in the separator.
  if ((partsAnswered & mainwindow::EepBlockBuffer::kAllParts) != mainwindow::EepBlockBuffer::kAllParts) {
    QString missing;
    for (int p = 1; p <= 4; ++p) {
      if ((partsAnswered & (1u << (p - 1))) == 0) missing += (missing.isEmpty() ? "" : " ") + n(p);
    }
    piece("Incomplete, missing part : " + missing);
  }
  return line;
}

}  // namespace qv::eeprom
