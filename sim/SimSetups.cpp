#include "sim/SimSetups.h"

#include "sim/CanPack.h"
#include "sim/CanRecords.h"
#include "sim/CompositePack.h"
#include "sim/FixtureBoard.h"
#include "sim/Ur2Pack.h"
#include "sim/Ur74Pack.h"
#include "sim/Ur96Pack.h"

#include <array>

namespace qv::sim {
namespace {

// A 13-cell UR74 pack of a class-3 model, three quarters full, discharging.
void ur74Setup(SimAdapter& adapter) {
  Ur74State s;
  for (size_t i = 0; i < s.cellsMv.size(); ++i) s.cellsMv[i] = static_cast<uint16_t>(3700 + 3 * i);
  s.firmwareId = "QV1306A15D01";
  s.chargeTotal = uint64_t{7200} * 12000;
  s.socHalfPercent = 150;
  s.temperature = 24;
  s.discharging = true;
  s.currentMa = 800;
  adapter.setPack(std::make_shared<Ur74Pack>(s));
}

// The EEPROM of a pack in service for a year and a half: its header, three protections, the first events of its
// life (LEAD) and its latest ones (LAST), the latest a charge stop, so that every window that reads the EEPROM
// has something to show. Cycle count and total charge are the UR96 pack's own.
SimEepRecord demoRecord(std::array<uint8_t, 6> stamp, uint8_t flag, int32_t currentMa, uint32_t voltageMv, uint8_t soc,
                        int8_t t1, uint16_t voltDiffMv, uint16_t cycles) {
  SimEepRecord r;
  r.stamp = stamp;
  r.flag = flag;
  r.currentMa = currentMa;
  r.voltageMv = voltageMv;
  r.soc = soc;
  r.t1 = t1;
  r.voltDiffMv = voltDiffMv;
  r.cycles = cycles;
  return r;
}

SimEeprom demoEeprom() {
  // Event codes: 0x81 charge start, 0x82 charge stop, 0x83 discharge start, 0x84 discharge stop, 0x85 sleep,
  // 0x86 wake-up. A protection's flag: bit 6 discharging, bits 5 to 0 UT, OT, SC, OC, UV, OV.
  SimEeprom e;
  e.present = true;
  SimEepHeader& h = e.header;
  h.byteCount = 256;
  h.id = "QVH";
  h.idDigit = 2;
  h.currentUnit = 10;
  h.voltageUnit = 1;
  h.voltDiffUnit = 1;
  h.maxVoltDiff = 150;
  h.warrantyCycles = 700;
  h.warrantyPercent = 80;
  h.warrantyMonths = 24;
  h.cellType = "INR18650-22P";
  h.cycleCount = 42;
  h.totalCharge = 180000;
  h.eventTotals = {96, 118, 240, 236, 3, 2, 3, 41, 0};
  h.flagCounts = {{{1, 8200}, {1, -15300}, {0, 47}, {1, 61}, {0, 4}, {1, 4215}, {0, 2900}, {0, 0}}};
  e.lists[static_cast<size_t>(SimEepList::Protect)] = {
      demoRecord({23, 11, 4, 9, 12, 30}, 0x44, -15300, 46200, 61, 31, 18, 21),
      demoRecord({24, 1, 19, 6, 40, 5}, 0x01, 2100, 54600, 100, 28, 25, 30),
      demoRecord({24, 3, 2, 17, 5, 44}, 0x50, -9800, 47400, 40, 61, 22, 36),
  };
  e.lists[static_cast<size_t>(SimEepList::Lead)] = {
      demoRecord({22, 11, 14, 8, 0, 12}, 0x86, 0, 47900, 52, 21, 6, 0),
      demoRecord({22, 11, 14, 8, 2, 40}, 0x81, 4100, 48000, 52, 21, 6, 0),
      demoRecord({22, 11, 14, 9, 31, 2}, 0x82, 120, 54500, 100, 27, 9, 0),
      demoRecord({22, 11, 15, 7, 45, 18}, 0x83, -2400, 54100, 99, 22, 8, 1),
      demoRecord({22, 11, 15, 11, 3, 51}, 0x84, -310, 46900, 38, 30, 14, 1),
      demoRecord({22, 11, 15, 11, 10, 0}, 0x85, 0, 47000, 38, 29, 12, 1),
  };
  e.lists[static_cast<size_t>(SimEepList::Last)] = {
      demoRecord({24, 5, 3, 7, 58, 2}, 0x86, 0, 46600, 31, 20, 11, 41),
      demoRecord({24, 5, 3, 8, 1, 27}, 0x83, -3100, 46500, 31, 21, 12, 41),
      demoRecord({24, 5, 3, 10, 44, 9}, 0x84, -280, 45200, 9, 33, 19, 41),
      demoRecord({24, 5, 3, 18, 20, 33}, 0x81, 4200, 45600, 9, 24, 15, 41),
      demoRecord({24, 5, 3, 20, 6, 51}, 0x82, 140, 54400, 100, 29, 8, 42),
      demoRecord({24, 5, 4, 6, 30, 0}, 0x83, -2500, 54000, 99, 19, 7, 42),
      demoRecord({24, 5, 4, 9, 12, 40}, 0x84, -300, 49300, 76, 27, 10, 42),
      demoRecord({24, 5, 4, 9, 20, 0}, 0x85, 0, 49400, 76, 26, 9, 42),
  };
  return e;
}

// A 13S2P UR96 pack of 2150 mAh cells, three quarters full, discharging. Its cells and shipping mode answer
// the pack frames of the UR96 poll; their voltages add up to the record's pack voltage.
void ur96Setup(SimAdapter& adapter) {
  Ur96State s;
  s.soh = 98;
  s.rsoc = 76;
  s.cycles = 42;
  s.designCapacity = 4300;
  s.totalCharge = 180000;
  s.fullChargeCapacity = 4210;
  s.remainingCapacity = 3200;
  s.currentMa = -1250;
  s.voltageMv = 48100;
  s.firmwareId = "QV1302B96A";
  s.firmwareVersion = 0x0104;
  s.series = 13;
  s.parallel = 2;
  s.chargeState = 0xC0;
  s.temperatures = {25, 26, 0};
  s.serial = "SN000123";
  Ur2PackState frames;
  frames.cells = {3698, 3701, 3700, 3702, 3699, 3700, 3703, 3697, 3700, 3701, 3699, 3700, 3700};
  frames.firmwareId = s.firmwareId.left(8);
  frames.cellsInSeries = s.series;
  frames.cellsInParallel = s.parallel;
  frames.eeprom = demoEeprom();
  frames.answersBarcode32Eep = true;
  adapter.setPack(std::make_shared<CompositePack>(
      std::vector<std::shared_ptr<SerialPack>>{std::make_shared<Ur96Pack>(s), std::make_shared<Ur2Pack>(frames)}));
}

void ur2Setup(SimAdapter& adapter) {
  Ur2PackState s;
  s.eeprom = demoEeprom();
  s.answersBarcode32Eep = true;
  adapter.setPack(std::make_shared<Ur2Pack>(s));
}

// The CAN pack's three history records: its last charge, last full charge and last under-voltage protection.
std::shared_ptr<CanPack> demoCanPack() {
  const auto record = [](std::array<uint8_t, 6> t, int32_t current, uint32_t mv, uint8_t soc, int8_t t1, uint16_t diff,
                         uint16_t cycles, uint8_t flag) {
    EepRecordFields f;
    f.year = t[0];
    f.month = t[1];
    f.day = t[2];
    f.hour = t[3];
    f.minute = t[4];
    f.second = t[5];
    f.current = current;
    f.voltageWord = mv / 2;  // the record keeps the voltage in 2 mV steps
    f.stateOfCharge = soc;
    f.t1 = t1;
    f.voltageDifference = diff;
    f.cycleCount = cycles;
    f.flag = flag;
    return EncodeEepRecord(f);
  };
  CanPackState s;
  s.records = {record({24, 5, 6, 18, 42, 7}, 5200, 51800, 88, 27, 9, 57, 140),
               record({24, 5, 2, 21, 15, 40}, 350, 54500, 100, 30, 8, 56, 141),
               record({24, 2, 11, 6, 3, 19}, -1200, 36400, 0, 4, 41, 49, 142)};
  return std::make_shared<CanPack>(s);
}

// The CAN pack alone: nothing stands on the serial line.
void canSetup(SimAdapter&) {}

struct Setup {
  const char* name;
  void (*build)(SimAdapter&);
};

// The first entry is also the default set-up ("").
constexpr std::array<Setup, 4> kSetups = {{
    {"ur96", ur96Setup},
    {"ur74", ur74Setup},
    {"ur2", ur2Setup},
    {"can", canSetup},
}};

}  // namespace

std::unique_ptr<SimDriver> makeSimDriver(const std::string& pack) {
  for (const Setup& setup : kSetups) {
    if (pack.empty() || pack == setup.name) {
      auto driver = std::make_unique<SimDriver>();
      auto adapter = driver->addAdapter();
      setup.build(*adapter);
      // The adapter has both sides: whatever stands on its serial line, a CAN pack stands on its bus.
      adapter->setCanNode(demoCanPack());
      // And it sits in a test fixture.
      adapter->setFixture(std::make_shared<FixtureBoard>());
      return driver;
    }
  }
  return nullptr;
}

std::vector<std::string> simPackNames() {
  std::vector<std::string> names{""};
  for (const Setup& setup : kSetups) names.emplace_back(setup.name);
  return names;
}

}  // namespace qv::sim
