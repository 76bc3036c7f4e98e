// Opening the adapter chosen in the configuration dialog and closing it: the handle, the status bar, the
// protocol's time-outs, and what may not disturb a live handle.

#include "link/AdapterFrames.h"
#include "link/CanFrames.h"
#include "link/ConfigFormControls.h"
#include "mainwindow/MainFormControls.h"
#include "support/TimeScale.h"
#include "tests/link/LinkRig.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace link;
using Timeouts = std::vector<std::pair<uint32_t, uint32_t>>;

class OpenAdapter : public ::testing::Test {
 protected:
  // USB1 a foreign device, USB2 and USB3 accepted adapters; the UR protocol; USB2 picked.
  void SetUp() override {
    rig.sim().addAdapter(0x04036001);
    usb2 = rig.sim().addAdapter();
    usb3 = rig.sim().addAdapter();
    rig.chooseProtocol(0);
    rig.scan();
    rig.pick(1);
  }
  QString linkState() const { return rig.controls.panel(mainwindow::ctl::StatusBarView, 0); }
  bool writeWorks() { return SendUr96Query(rig.link); }

  test::ScopedTimeScale fast{0.02};
  test::LinkRig rig;
  std::shared_ptr<sim::SimAdapter> usb2, usb3;
};

TEST_F(OpenAdapter, OpensWithTheProtocolsTimeouts) {
  struct Case {
    int protocol;
    Timeouts timeouts;
  } cases[] = {{0, {{100, 50}}}, {1, {{1, 1}}}, {-1, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    test::LinkRig r;
    r.sim().addAdapter();
    r.chooseProtocol(0);
    r.scan();
    r.controls.setItemIndex(link::ctl::RadioGroup_Protocol, c.protocol);
    ASSERT_TRUE(r.link.OpenAdapter());
    EXPECT_NE(r.link.AdapterHandle, 0u);
    EXPECT_EQ(r.link.AdapterStatus, platform::FT_OK);
    EXPECT_EQ(r.controls.panel(mainwindow::ctl::StatusBarView, 0), "  SYS : < LINK >");
    EXPECT_EQ(r.spy().timeouts(), c.timeouts);
  }
}

// A CAN read that ended inside a frame leaves its start carried; a session closed then and a new one opened
// reads its own frames alone: the old part is never joined to the new bytes, nor an old frame handed out.
TEST_F(OpenAdapter, ANewSessionCarriesNothingAnEarlierOneRead) {
  rig.controls.setItemIndex(link::ctl::RadioGroup_Protocol, 1);
  ASSERT_TRUE(rig.link.OpenAdapter());
  uint8_t old[19] = {0x55, 0xAA, 0x04, 0x01, 0x80, 0x00, 0x00, 0x04, 0x01, 1, 2, 3, 4, 5, 6, 7, 8};
  old[17] = sim::checksum(old + 2, 15);
  old[18] = 0x0D;
  const QByteArray oldFrame(reinterpret_cast<const char*>(old), 19);
  usb2->inject(oldFrame + oldFrame.left(10));
  CanRxEntries entries;
  int count = 0;
  ASSERT_EQ(CanReadFrames(rig.link, entries, &count), 0);
  ASSERT_GT(rig.link.canReceiver.carried(), 0);
  ASSERT_TRUE(rig.link.CloseAdapter());

  ASSERT_TRUE(rig.link.OpenAdapter());
  EXPECT_EQ(rig.link.canReceiver.carried(), 0);
  usb2->inject(oldFrame.mid(10) + oldFrame);
  std::vector<uint32_t> got;
  for (int i = 0; i < 3; ++i) {
    if (CanReadFrames(rig.link, entries, &count) != 0) continue;
    for (int k = 0; k < count; ++k) got.push_back(entries[static_cast<size_t>(k)].identifier);
  }
  EXPECT_EQ(got, std::vector<uint32_t>{0x401});
}

TEST_F(OpenAdapter, PositionsWithoutAnAcceptedAdapterOpenNothing) {
  for (int item : {-1, 0, 3, 32, 256 + 1}) {  // no choice, a foreign device, past the list, past the table
    SCOPED_TRACE(item);
    rig.controls.setItemIndex(link::ctl::CobBoxInterfaceName, item);
    EXPECT_FALSE(rig.link.OpenAdapter());
    EXPECT_EQ(rig.link.AdapterHandle, 0u);
    EXPECT_EQ(linkState(), "  SYS : < START > ");
  }
}

TEST_F(OpenAdapter, ALiveHandleSurvivesFailedAndSecondOpens) {
  ASSERT_TRUE(rig.link.OpenAdapter());
  const platform::FtHandle live = rig.link.AdapterHandle;

  EXPECT_FALSE(rig.link.OpenAdapter());  // the same adapter again
  rig.pick(2);
  EXPECT_FALSE(rig.link.OpenAdapter());  // another adapter while one is open
  rig.pick(0);
  EXPECT_FALSE(rig.link.OpenAdapter());  // a foreign device
  EXPECT_EQ(rig.link.AdapterHandle, live);
  EXPECT_TRUE(writeWorks());

  EXPECT_TRUE(rig.link.CloseAdapter());
  EXPECT_EQ(rig.link.AdapterHandle, 0u);
  EXPECT_FALSE(writeWorks());            // I/O on the closed handle fails cleanly
  EXPECT_TRUE(rig.link.CloseAdapter());  // closing what is not open is still true

  rig.pick(2);
  ASSERT_TRUE(rig.link.OpenAdapter());
  EXPECT_EQ(usb3->written().size(), 0u);
  EXPECT_TRUE(writeWorks());
  EXPECT_EQ(usb3->written().size(), 1u);
}

TEST_F(OpenAdapter, APulledCableFailsTheNextCallsAndReopenFails) {
  ASSERT_TRUE(rig.link.OpenAdapter());
  usb2->unplug();
  uint16_t L = 0;
  uint8_t payload[8];
  EXPECT_FALSE(writeWorks());
  EXPECT_FALSE(ReadUartReply(rig.link, &L, payload, sizeof payload));
  EXPECT_TRUE(rig.link.CloseAdapter());

  const platform::FtHandle before = rig.link.AdapterHandle;
  EXPECT_FALSE(rig.link.OpenAdapter());
  EXPECT_NE(rig.link.AdapterStatus, platform::FT_OK);
  EXPECT_EQ(rig.link.AdapterHandle, before);
  EXPECT_EQ(linkState(), "  SYS : < START > ");
}

}  // namespace
}  // namespace qv
