#pragma once
// The one reading of a 32-byte history record part by part, over both carriers: the UR2 record assemblers of the
// EEPROM window and the CAN record store both fill an EepBlockBuffer through it.

#include "mainwindow/SharedRecords.h"

#include <cstdint>

namespace qv::mainwindow {

// The two fields whose encoding is the carrier's. The record layout is one, but the CAN packs write its voltage
// word in steps of 2 mV and its cycle count high byte first, where the UR2 packs write millivolts and the count
// low byte first. Each record is read as its own carrier's packs write it: the same bytes mean other values on
// the other carrier.
struct EepRecordForm {
  uint32_t voltageStepMv;
  bool cycleCountHighByteFirst;
};
inline constexpr EepRecordForm kUr2RecordForm{.voltageStepMv = 1, .cycleCountHighByteFirst = false};
inline constexpr EepRecordForm kCanRecordForm{.voltageStepMv = 2, .cycleCountHighByteFirst = true};

// Stores part 1 to 4 of a record (another part: nothing): its raw bytes, its bit in partsReceived, the fields it
// carries, and at part 4 the record sum's verdict. keepsCurrent: the buffer's current follows its parts (the
// high part at part 1, the whole at part 2); the LEAD and LAST buffers leave it to their formatters.
void StoreEepRecordPart(EepBlockBuffer& b, int part, const uint8_t d[8], const EepRecordForm& form, bool keepsCurrent);

}  // namespace qv::mainwindow
