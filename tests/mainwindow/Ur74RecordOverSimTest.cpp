/*
 * Checks that DecodeUr74Record reads what the simulated UR74 pack writes. A fixed query goes
 * through the open simulated adapter, the record slice of the reply is decoded into a store of
 * controls, and texts and colours are checked. The pack's state is then changed, and its record is
 * decoded straight from the pack.
 */
#include "mainwindow/MainFormControls.h"
#include "mainwindow/MainState.h"
#include "mainwindow/Ur74Record.h"
#include "platform/Controls.h"
#include "sim/SimDriver.h"
#include "sim/Ur74Pack.h"
#include "support/BareStore.h"
#include "support/Bytes.h"
#include "support/OpenSimAdapter.h"

#include <gtest/gtest.h>

#include <memory>

// Failures show texts, not their bytes.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace qv::mainwindow {
namespace {

using sim::Ur74Pack;
using sim::Ur74State;

const QByteArray kUr74Query = test::hex("55 AA 07 01 00 01 00 4A 58 EA 0D");

using Ur74OverSim = test::OpenSimAdapter;

// The UR74 decoder over the simulated pack's record: the program's reading against the simulator's writing.
TEST_F(Ur74OverSim, RecordDecodedFromThePack) {
  Ur74State s;
  // Thirteen cells of 3600 to 3612 mV.
  for (int i = 0; i < 13; ++i) s.cellsMv[i] = static_cast<uint16_t>(3600 + i);
  s.firmwareId = "QV1006A14C";
  s.chargeTotal = uint64_t{7200} * 1000;
  s.socHalfPercent = 101;
  s.flags = 0x12;
  s.temperature = -40;
  s.discharging = true;
  s.currentMa = 500;
  auto pack = std::make_shared<Ur74Pack>(s);
  adapter_->setPack(pack);
  const QByteArray reply = exchange(kUr74Query);
  // The reply is 82 bytes, and the 74 bytes from offset 6 are the record given to the decoder.
  ASSERT_EQ(reply.size(), 82);

  test::MainWindowStore controls;
  MainState state;
  Ur74CellCount count;
  DecodeUr74Record(reply.mid(6, 74), controls, state, count);
  EXPECT_EQ(controls.text(ctl::EditFWID), "QV1006A14C");
  EXPECT_EQ(controls.text(ctl::EditVCell10), "3609");
  // Cells after the tenth read 0 here, so the pack voltage is the sum of 3600 to 3609, 36045, and
  // the difference is 3609 minus 3600, 9.
  EXPECT_EQ(controls.text(ctl::EditVCell11), "0");
  EXPECT_EQ(controls.text(ctl::EditPackVolt), QString::number(10 * 3600 + 45));
  EXPECT_EQ(controls.text(ctl::Edit_VoltDiff), "9");
  // A value of 101 in half percents shows as 50.
  EXPECT_EQ(controls.text(ctl::EditRSOC), "50");
  EXPECT_EQ(controls.text(ctl::EditTCC), "4440");  // 8600 x 0.4 + 1000 is more than 50 % of 8600
  EXPECT_EQ(controls.text(ctl::EditASOC), "100");
  EXPECT_EQ(controls.color(ctl::EditUVF), colour::Red);
  EXPECT_EQ(controls.color(ctl::EditOTF), colour::Red);
  EXPECT_EQ(controls.color(ctl::EditOVF), colour::White);
  EXPECT_EQ(controls.text(ctl::EditT1), "-40");
  EXPECT_EQ(controls.color(ctl::EditT1), colour::Blue);
  EXPECT_EQ(controls.text(ctl::EditPackCurrent), "-500");

  // Without the selector the other temperature byte is shown.
  s.selectorQ = false;
  s.temperatureByte69 = 51;
  pack->setState(s);
  // The record comes straight from the pack, without a query, and the same store is reused, so
  // only T1 is checked again.
  DecodeUr74Record(pack->record(), controls, state, count);
  EXPECT_EQ(controls.text(ctl::EditT1), "25");
}

}  // namespace
}  // namespace qv::mainwindow
