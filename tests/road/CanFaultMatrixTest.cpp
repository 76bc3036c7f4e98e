// Every CAN read that shows a value, over every fault of the link: each reader runs on a link of its own, once
// clean to learn what the pack's values look like in their boxes, then under the fault. Under every fault every
// value the pack sent is shown, no box ever shows a text the clean read did not show, and a read takes no more
// requests than its row allows.

#include "commands/CanBarcodeCommands.h"
#include "link/CanLayer.h"
#include "link/Link.h"
#include "mainwindow/CanDispatcher.h"
#include "mainwindow/MainFormControls.h"
#include "mainwindow/MainWindowLink.h"
#include "mainwindow/Monitor.h"
#include "mainwindow/PackDispatcher.h"
#include "production/CanAnswerCounts.h"
#include "production/FunctionTestReads.h"
#include "sim/CanPack.h"
#include "sim/SimSetups.h"
#include "support/AdapterOnLink.h"
#include "support/BareStore.h"
#include "support/CanWritten.h"
#include "support/TimeScale.h"
#include "tests/link/LinkFaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace qv {
namespace {

namespace ctl = mainwindow::ctl;
namespace msg = link::msg;
using test::kFaults;
using test::LinkFault;

// Every text each watched box was given.
class Shown {
 public:
  Shown(Controls& controls, const std::vector<Control>& boxes) {
    for (Control box : boxes) {
      controls.onTextChanged(box, [this, box](Controls&, const QString& text) {
        std::lock_guard lock(mutex_);
        shown_[box].insert(text);
      });
    }
  }
  std::map<Control, std::set<QString>> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(shown_, {});
  }

 private:
  std::mutex mutex_;
  std::map<Control, std::set<QString>> shown_;
};

// The link with the program's CAN dispatcher, monitoring loop and Function Test reads over the simulated pack.
struct Rig {
  Rig() {
    adapter = driver->adapters().front();
    pack = std::dynamic_pointer_cast<sim::CanPack>(adapter->canNode());
    test::openOnLink(*driver, adapter->record().locId, link, 100);
    link.setCanFrameSink(&can);
    link.setCanAnswerFlags(&can.ackFlags());
    can.addListener(&counts);
    monitor.hooks.ResetCanCellCount = [this] { can.ResetCellCount(); };
    state.RunFlag.set(1);
  }
  // CAN requests of the command written so far.
  int requests(uint16_t command) const {
    int n = 0;
    for (const test::CanWritten& m : test::canMessagesWritten(adapter->written())) {
      if (m.id == 0x440 && static_cast<uint8_t>(m.data[0]) == command >> 8 &&
          static_cast<uint8_t>(m.data[1]) == (command & 0xFF))
        ++n;
    }
    return n;
  }

  test::ScopedTimeScale fast{0.02};
  sim::SimDriver* driver = sim::makeSimDriver("can").release();
  platform::Services services{std::unique_ptr<platform::Driver>(driver)};
  link::Link link{services, mainwindow::kLinkControls};
  const bool declared_ = (test::declareBareMainWindows(services.controls), true);
  mainwindow::MainState state;
  mainwindow::PackDispatcher packDispatcher{services.controls, state};
  mainwindow::CanDispatcher can{services.controls, state, packDispatcher};
  production::CanAnswerCounts counts;
  mainwindow::Monitor monitor{services, link, state};
  std::shared_ptr<sim::SimAdapter> adapter;
  std::shared_ptr<sim::CanPack> pack;
};

// One reader: what it watches, what it does (its outcome: whether it said it read all), and its request bound.
struct Reader {
  const char* name;
  std::vector<Control> boxes;
  std::function<bool(Rig&)> read;
  uint16_t command;   // the command whose requests are counted
  int cleanRequests;  // what the read takes on a clean link
  int lossRequests;   // at most, where frames are lost
};

const std::vector<Control> kMonitorBoxes{ctl::EditVCell1,
                                         ctl::EditVCell5,
                                         ctl::EditVCell13,
                                         ctl::Edit_CycleCount,
                                         ctl::EditDesignCapacity,
                                         ctl::EditDesignVoltage,
                                         ctl::EditRTC,
                                         ctl::Edit_FWVer,
                                         ctl::Edit_ModelName,
                                         ctl::Edit_CellSeries,
                                         ctl::EditT1,
                                         ctl::Edit401hPackVoltage,
                                         ctl::EditRSOC};

// Cycles until every box shows something, at most n.
bool monitorCycles(Rig& r, int n) {
  const auto allShown = [&] {
    return std::all_of(kMonitorBoxes.begin(), kMonitorBoxes.end(),
                       [&](Control box) { return !r.services.controls.text(box).isEmpty(); });
  };
  for (int i = 0; i < n && !allShown(); ++i) r.monitor.CanCycle();
  return allShown();
}

bool functionTestReads(Rig& r) {
  production::FunctionTestReads reads(r.link, r.counts, r.state.RunFlag);
  bool all = true;
  all = reads.ReadModelNameCan() && all;
  all = reads.ReadFwVersionCan() && all;
  all = reads.ReadTemperaturesCan() && all;
  all = reads.ReadCellVoltsCan().answered && all;
  all = reads.ReadProtectionFlagsCan() && all;
  all = reads.ReadCellConfigCan() && all;
  return all;
}

bool barcode(Rig& r, bool (*reader)(link::Link&, mainwindow::MainState&)) {
  const link::CanSessionScope session(r.link);
  return reader(r.link, r.state);
}

const Reader kReaders[] = {
    {"Monitoring", kMonitorBoxes, [](Rig& r) { return monitorCycles(r, 8); }, msg::kCellVoltages, 4, 32},
    {"Barcode32",
     {ctl::Edit_Barcode32_RW},
     [](Rig& r) { return barcode(r, commands::CanReadBarcode32); },
     msg::kBarcode32,
     4,
     10},
    {"Barcode16",
     {ctl::Edit_Barcode32_RW},
     [](Rig& r) { return barcode(r, commands::CanReadBarcode16); },
     msg::kBarcode16,
     2,
     5},
    {"Barcode16Alt",
     {ctl::Edit_Barcode32_RW},
     [](Rig& r) { return barcode(r, commands::CanReadBarcode16Alt); },
     msg::kBarcode16Alt,
     2,
     5},
    {"FunctionTest",
     {ctl::Edit_ModelName, ctl::Edit_FWVer, ctl::EditT1, ctl::EditVCell1, ctl::EditVCell13, ctl::Edit_CellSeries},
     functionTestReads,
     msg::kCellVoltages,
     4,
     10},
};

// What each reader shows on a clean link: every text each box took, and the last.
struct Learnt {
  std::map<Control, std::set<QString>> texts;
  std::map<Control, QString> last;
};

const Learnt& learnt(const Reader& reader) {
  static std::map<std::string, Learnt> cache;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  auto [it, fresh] = cache.try_emplace(reader.name);
  if (fresh) {
    Rig rig;
    Shown shown(rig.services.controls, reader.boxes);
    EXPECT_TRUE(reader.read(rig)) << reader.name << " on a clean link";
    it->second.texts = shown.take();
    for (Control box : reader.boxes) it->second.last[box] = rig.services.controls.text(box);
  }
  return it->second;
}

using Case = std::tuple<int, int>;  // reader, fault

class CanFaultMatrix : public ::testing::TestWithParam<Case> {};

TEST_P(CanFaultMatrix, EveryValueSentIsShownAndNoneOther) {
  const Reader& reader = kReaders[std::get<0>(GetParam())];
  const LinkFault& fault = kFaults[std::get<1>(GetParam())];
  const Learnt& clean = learnt(reader);

  Rig rig;
  sim::Faults faults;
  fault.set(faults);
  rig.adapter->setFaults(faults);
  Shown shown(rig.services.controls, reader.boxes);
  const bool all = reader.read(rig);
  // Where frames never come whole, every try of a part may be hit (which frames are, moves with the broadcasts
  // between the answers): such a read ends without it, and still shows nothing the pack did not send.
  const bool ranOutOfTries = !all && fault.losesFrames;
  if (!ranOutOfTries) {
    EXPECT_TRUE(all);
  }
  int valuesShown = 0;
  for (Control box : reader.boxes) {
    EXPECT_FALSE(clean.last.at(box).isEmpty()) << box.key();
    if (!ranOutOfTries) {
      EXPECT_EQ(rig.services.controls.text(box).toStdString(), clean.last.at(box).toStdString()) << box.key();
    }
    if (rig.services.controls.text(box) == clean.last.at(box)) ++valuesShown;
  }
  for (const auto& [box, texts] : shown.take()) {
    const auto known = clean.texts.find(box);
    for (const QString& t : texts) {
      EXPECT_TRUE(t.isEmpty() || (known != clean.texts.end() && known->second.contains(t)))
          << box.key() << " showed " << t.toStdString();
    }
  }
  const int requests = rig.requests(reader.command);
  // The figures of the row, for a comparison of builds (--gtest_output=xml).
  RecordProperty("requests", requests);
  RecordProperty("valuesShown", valuesShown);
  RecordProperty("values", static_cast<int>(reader.boxes.size()));
  RecordProperty("readSaidAll", all ? 1 : 0);
  if (!ranOutOfTries) {
    EXPECT_LE(requests, fault.slow ? reader.lossRequests : reader.cleanRequests) << "requests";
  }
  EXPECT_GE(requests, reader.cleanRequests) << "requests";
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(kReaders[std::get<0>(info.param)].name) + "_" + kFaults[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(ReadersAndFaults, CanFaultMatrix,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kReaders))),
                                            ::testing::Range(0, static_cast<int>(std::size(kFaults)))),
                         caseName);

}  // namespace
}  // namespace qv
