// The CAN history records from any sequence of answer frames to their memo lines: the protection block buffer
// counts a part as the pack's only when its data came after an accepted header, the record sum says "valid"
// exactly when bytes 30-31 hold the sum of bytes 0-29, and each block shows its heading and record line or its
// line for an absent record, nothing else.

#include "FuzzStore.h"
#include "FuzzSupport.h"
#include "eeprom/CanRecordLines.h"
#include "link/CanLayer.h"
#include "mainwindow/CanDispatcher.h"

#include <array>
#include <numeric>

using namespace qv;

namespace {

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) { return uint32_t{be16(p)} << 16 | be16(p + 2); }

// The record line of an event record, read here from the raw bytes as the CAN packs write them (the voltage in
// steps of 2 mV, the cycle count high byte first); the current as the parts built it, in the order they came.
QString expectedEventLine(const std::array<uint8_t, 32>& raw, int32_t current, bool valid, int n) {
  static const char* const kNames[] = {"Last Charge", "Last Full Charge", "Last UVP"};
  const uint8_t flag = raw[20];
  QString line = QString::asprintf(
      "%04d , Date : %d.%d.%d , Time : %d.%d.%d , Current  : %d mA , Voltage  : %u mV , SOC  : %d %% , "
      "T1  : %d Degree C , VoltDiff  : %d mV , Cycle Cnt  : %d  , Ptt/Evt : 1 , Event : %s . ",
      n + 1, raw[0] + 2000, raw[1], raw[2], raw[3], raw[4], raw[5], current, be32(raw.data() + 10) * 2u, raw[14],
      static_cast<int8_t>(raw[15]), be16(raw.data() + 16), be16(raw.data() + 18), kNames[flag - 140]);
  if (!valid) line += " (CheckSum Error)";
  return line;
}

eeprom::CanRecordFields fieldsOf(const mainwindow::EepBlockBuffer& b) {
  return {b.dateTime,          b.current,    b.voltage, b.stateOfCharge, b.t1,
          b.voltageDifference, b.cycleCount, b.flag,    b.valid,         b.partsAccepted};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzStore controls;
  mainwindow::MainState state;
  mainwindow::PackDispatcher pack(controls, state);
  mainwindow::CanDispatcher can(controls, state, pack);

  // The second reading: which parts' data came after an accepted header, and the raw record.
  uint8_t accepted = 0, received = 0, valid = 0;
  std::array<uint8_t, 32> raw{};
  int32_t current = 0;  // part 1: its high half alone; part 2: high and low
  uint16_t command = 0, index = 0;
  uint8_t status = 1;
  fuzz::Input in(data, size);
  while (!in.empty()) {
    const uint8_t how = in.u8();
    std::array<uint8_t, 8> d = in.fixed<8>();
    uint32_t id = link::kCanAnswerData;
    switch (how & 0x03) {
      case 0:  // a header for a record part (blocks 0 to 4, parts 0 to 5), its status from the input
        id = link::kCanAnswerHeader;
        d[0] = 0x65;
        d[1] = 0x02;
        d[2] = static_cast<uint8_t>(d[2] % 5);
        d[3] = static_cast<uint8_t>(d[3] % 6);
        if ((how & 0x04) == 0) d[7] = 0;
        break;
      case 1: break;  // answer data
      case 2:         // the read zeroes the buffer before each block
        state.records.ProtectBlockBuffer.set({});
        accepted = received = valid = 0;
        raw = {};
        current = 0;
        continue;
      default: id = link::kCanAnswerHeader; break;  // a header for anything
    }
    can.DispatchCanFrame(0, id, d.data(), 8);
    if (id == link::kCanAnswerHeader) {
      command = be16(d.data());
      index = be16(d.data() + 2);
      status = d[7];
    } else {
      const int block = index >> 8, part = index & 0xFF;
      if (command == 0x6502 && block >= 1 && block <= 3 && part >= 1 && part <= 4) {
        const auto bit = static_cast<uint8_t>(1u << (part - 1));
        received |= bit;
        accepted = status == 0 ? (accepted | bit) : (accepted & static_cast<uint8_t>(~bit));
        std::copy(d.begin(), d.end(), raw.begin() + 8 * (part - 1));
        const auto high = static_cast<int32_t>(uint32_t{raw[6]} << 24 | uint32_t{raw[7]} << 16);
        if (part == 1) current = high;
        if (part == 2) current = static_cast<int32_t>(static_cast<uint32_t>(high) + be16(raw.data() + 8));
        // The sum is judged when the last part arrives, over the record as it then stands.
        if (part == 4) {
          const uint32_t sum = std::accumulate(raw.begin(), raw.begin() + 30, uint32_t{0});
          valid = raw[30] == (sum >> 8 & 0xFF) && raw[31] == (sum & 0xFF) ? 1 : 0;
        }
      }
      command = index = 0;
      status = 1;
    }

    const mainwindow::EepBlockBuffer b = state.records.ProtectBlockBuffer.snapshot();
    QV_FUZZ_CHECK(b.partsAccepted == accepted && b.partsReceived == received && b.raw == raw && b.valid == valid);
    const eeprom::CanRecordFields record = fieldsOf(b);
    for (const eeprom::CanRecordBlock& block : eeprom::kCanRecordBlocks) {
      const int n = in.u8() * 4;
      const QStringList lines = eeprom::CanRecordBlockLines(block, record, n);
      if (raw[20] != block.eventCode) {
        QV_FUZZ_CHECK(lines == QStringList{QString::fromLatin1(block.absent)});
        continue;
      }
      QV_FUZZ_CHECK(lines.size() == 2 && lines[0] == QString::fromLatin1(block.heading));
      QV_FUZZ_CHECK(lines[1] == expectedEventLine(raw, current, valid != 0, n));
    }
  }
  return 0;
}
