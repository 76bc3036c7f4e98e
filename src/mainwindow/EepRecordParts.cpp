/*
 * Decodes one 8-byte part of a 32-byte history record into an EepBlockBuffer. The part's bytes go
 * into raw at offset 8×(part−1), and its bit is set in partsReceived. Its fields are read
 * big-endian, except where the form chooses the voltage step and the cycle-count byte order.
 */
#include "mainwindow/EepRecordParts.h"

#include "link/Bytes.h"

#include <algorithm>
#include <numeric>

namespace qv::mainwindow {

void StoreEepRecordPart(EepBlockBuffer& b, int part, const uint8_t d[8], const EepRecordForm& form, bool keepsCurrent) {
  if (part < 1 || part > 4) return;
  std::copy_n(d, 8, b.raw.begin() + 8 * (part - 1));
  b.partsReceived |= static_cast<uint8_t>(1u << (part - 1));
  switch (part) {
    case 1:
      std::copy_n(d, 6, b.dateTime.begin());
      // Part 1 supplies the top 16 bits of a signed 32-bit current, and part 2 adds the low 16.
      // For example, FF FF then 00 05 give 0xFFFF0005, which is -65531.
      b.currentHigh = static_cast<int32_t>(uint32_t{d[6]} << 24 | uint32_t{d[7]} << 16);
      if (keepsCurrent) b.current = b.currentHigh;
      break;
    case 2:
      b.currentLow = link::be16(d);
      if (keepsCurrent) b.current = static_cast<int32_t>(static_cast<uint32_t>(b.currentHigh) + b.currentLow);
      b.voltage = link::be32(d + 2) * form.voltageStepMv;
      b.stateOfCharge = d[6];
      b.t1 = static_cast<int8_t>(d[7]);
      break;
    case 3:
      b.voltageDifference = link::be16(d);
      b.cycleCount = form.cycleCountHighByteFirst ? link::be16(d + 2) : static_cast<uint16_t>(d[3] << 8 | d[2]);
      b.flag = d[4];
      break;
    case 4:
      // The sum of raw bytes 0 to 29, as raw stands when part 4 arrives, must equal bytes 30 and
      // 31 read big-endian; only its low 16 bits are compared.
      b.byteSum = std::accumulate(b.raw.begin(), b.raw.begin() + 30, uint32_t{0});
      b.valid = b.raw[30] == (b.byteSum >> 8 & 0xFF) && b.raw[31] == (b.byteSum & 0xFF) ? 1 : 0;
      break;
  }
}

}  // namespace qv::mainwindow
