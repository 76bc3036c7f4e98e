/*
 * Routes received CAN frames to the decoders and keeps track of which request answers have
 * arrived. Broadcast frames are decoded directly. A request answer comes as a header frame
 * (command, index, status) followed by one data frame, and the header stays open only until its
 * data frame or any other frame arrives. CanAckFlags keeps three bit sets per answer family
 * (answered, accepted and data came), which headers and data frames set or clear and which the
 * getters read under their own lock. After decoding, registered listeners hear of each counted
 * broadcast and each accepted answer, with no lock held.
 */
#include "mainwindow/CanDispatcher.h"

#include "link/Bytes.h"
#include "link/CanLayer.h"
#include "link/PackMessages.h"
#include "mainwindow/CellSpread.h"

#include "mainwindow/MainFormControls.h"

#include <algorithm>
#include <utility>

namespace qv::mainwindow {

namespace {

namespace msg = link::msg;

using F = CanAckFamily;

// The answer flag bit of each answer header's command and index; any other pair sets nothing.
struct AckBit {
  uint16_t command;
  uint16_t index;
  CanAckFamily family;
  // The family's flag for this part; for example, quarter 3 of a 32-character barcode is 0x04.
  uint8_t bit;
  bool withdraws = false;  // the header clears the bit instead
};
// Blocks 1 and 2 of the record share RecordBlocks12: block 1's parts use 0x01 to 0x08 and block
// 2's use 0x10 to 0x80. Block 3 has its own family. Barcode16Write index 2 withdraws the bit that
// index 1 set, so after both headers that bit is clear.
constexpr AckBit kAckBits[] = {
    {.command = msg::kBarcode16, .index = 1, .family = F::Barcode16Read, .bit = 0x01},
    {.command = msg::kBarcode16, .index = 2, .family = F::Barcode16Read, .bit = 0x02},
    {.command = msg::kBarcode16Alt, .index = 1, .family = F::Barcode16ReadAlt, .bit = 0x01},
    {.command = msg::kBarcode16Alt, .index = 2, .family = F::Barcode16ReadAlt, .bit = 0x02},
    {.command = msg::kBarcode32, .index = 1, .family = F::Barcode32Read, .bit = 0x01},
    {.command = msg::kBarcode32, .index = 2, .family = F::Barcode32Read, .bit = 0x02},
    {.command = msg::kBarcode32, .index = 3, .family = F::Barcode32Read, .bit = 0x04},
    {.command = msg::kBarcode32, .index = 4, .family = F::Barcode32Read, .bit = 0x08},
    {.command = msg::kShippingMode, .index = 0, .family = F::ShippingModeRead, .bit = 0x01},
    {.command = msg::kBarcode16Write, .index = 1, .family = F::Barcode16Write, .bit = 0x01},
    {.command = msg::kBarcode16Write, .index = 2, .family = F::Barcode16Write, .bit = 0x01, .withdraws = true},
    {.command = msg::kBarcode32Write, .index = 1, .family = F::Barcode32Write, .bit = 0x01},
    {.command = msg::kBarcode32Write, .index = 2, .family = F::Barcode32Write, .bit = 0x02},
    {.command = msg::kBarcode32Write, .index = 3, .family = F::Barcode32Write, .bit = 0x04},
    {.command = msg::kBarcode32Write, .index = 4, .family = F::Barcode32Write, .bit = 0x08},
    {.command = msg::kShippingModeSet, .index = 0, .family = F::ShippingModeSet, .bit = 0x01},
    {.command = msg::kEepCanRecord, .index = 0x101, .family = F::RecordBlocks12, .bit = 0x01},
    {.command = msg::kEepCanRecord, .index = 0x102, .family = F::RecordBlocks12, .bit = 0x02},
    {.command = msg::kEepCanRecord, .index = 0x103, .family = F::RecordBlocks12, .bit = 0x04},
    {.command = msg::kEepCanRecord, .index = 0x104, .family = F::RecordBlocks12, .bit = 0x08},
    {.command = msg::kEepCanRecord, .index = 0x201, .family = F::RecordBlocks12, .bit = 0x10},
    {.command = msg::kEepCanRecord, .index = 0x202, .family = F::RecordBlocks12, .bit = 0x20},
    {.command = msg::kEepCanRecord, .index = 0x203, .family = F::RecordBlocks12, .bit = 0x40},
    {.command = msg::kEepCanRecord, .index = 0x204, .family = F::RecordBlocks12, .bit = 0x80},
    {.command = msg::kEepCanRecord, .index = 0x301, .family = F::RecordBlock3, .bit = 0x01},
    {.command = msg::kEepCanRecord, .index = 0x302, .family = F::RecordBlock3, .bit = 0x02},
    {.command = msg::kEepCanRecord, .index = 0x303, .family = F::RecordBlock3, .bit = 0x04},
    {.command = msg::kEepCanRecord, .index = 0x304, .family = F::RecordBlock3, .bit = 0x08},
};

// The family serves as an array index, so each flag array needs one slot per enumerator.
size_t at(CanAckFamily family) { return static_cast<size_t>(family); }

// Both ends are inclusive.
bool inRange(int value, int low, int high) { return value >= low && value <= high; }

// What every answer data message leaves as the last header: a second one without a new header reaches no
// decoder.
constexpr CanAnswerHeader kSpentHeader{0, 0, {}, 1};

// The parameter index of the wake-up line type, the one parameter box the dispatcher writes.
constexpr uint8_t kWakeUpLineTypeIndex = 1;

}  // namespace

uint8_t CanAckFlags::answered(CanAckFamily family) const {
  std::lock_guard lock(mutex_);
  return answered_[at(family)];
}

uint8_t CanAckFlags::accepted(CanAckFamily family) const {
  std::lock_guard lock(mutex_);
  return accepted_[at(family)];
}

uint8_t CanAckFlags::dataCame(CanAckFamily family) const {
  std::lock_guard lock(mutex_);
  return dataCame_[at(family)];
}

void CanAckFlags::clear(CanAckFamily family) {
  std::lock_guard lock(mutex_);
  answered_[at(family)] = 0;
  accepted_[at(family)] = 0;
  dataCame_[at(family)] = 0;
}

// answered only grows until clear or unmark is called. Example: with accepted at 0x03, a header
// for bit 0x02 with status 5 leaves accepted at 0x01 and answered still holding 0x02.
void CanAckFlags::mark(CanAckFamily family, uint8_t bits, uint8_t status) {
  std::lock_guard lock(mutex_);
  answered_[at(family)] |= bits;
  // A new header for the bits: their data is still to come.
  dataCame_[at(family)] &= static_cast<uint8_t>(~bits);
  if (status == 0) {
    accepted_[at(family)] |= bits;
  } else {
    accepted_[at(family)] &= static_cast<uint8_t>(~bits);
  }
}

// Withdraws the bits from all three sets, as if that part had never answered.
void CanAckFlags::unmark(CanAckFamily family, uint8_t bits) {
  std::lock_guard lock(mutex_);
  answered_[at(family)] &= static_cast<uint8_t>(~bits);
  accepted_[at(family)] &= static_cast<uint8_t>(~bits);
  dataCame_[at(family)] &= static_cast<uint8_t>(~bits);
}

// Only sets bits; a new header for the same bits clears them again.
void CanAckFlags::markData(CanAckFamily family, uint8_t bits) {
  std::lock_guard lock(mutex_);
  dataCame_[at(family)] |= bits;
}

CanDispatcher::CanDispatcher(Controls& controls, MainState& state, PackDispatcher& pack)
    : controls_(controls), state_(state), pack_(pack), decoders_(controls, state) {}

CanAnswerHeader CanDispatcher::lastAnswerHeader() const {
  std::lock_guard lock(mutex_);
  return lastHeader_;
}

// Only the count is zeroed. The stored voltages stay, but showCellSpread reads only the first
// nonZeroCount slots, so the old values are skipped until new readings arrive.
void CanDispatcher::ResetCellCount() {
  state_.records.CellVoltArray.with([](CanCellVolts& cells) { cells.nonZeroCount = 0; });
}

// Listeners are kept as raw pointers, so each must stay alive while frames are dispatched.
void CanDispatcher::addListener(CanDecodedListener* listener) {
  std::lock_guard lock(listenersMutex_);
  listeners_.push_back(listener);
}

void CanDispatcher::DispatchCanFrame(uint8_t messageFlag, uint32_t identifier, const uint8_t data[8],
                                     uint8_t dataLength) {
  bool broadcast = false;
  bool answer = false;
  CanAnswerHeader answered;
  {
    std::lock_guard lock(mutex_);
    // Any frame other than answer data closes an open header, so a header's data must be the very
    // next frame: header, then broadcast, then data drops the data.
    if (identifier != link::kCanAnswerData) dropOpenHeader();
    // A broadcast counts only with data and without the message flag; the answers count in any case.
    if (messageFlag == 0 && dataLength != 0 && identifier < link::kCanAnswerHeader) {
      switch (identifier) {
        case link::kCanStatusRegisters: decoders_.ShowCanStatusRegisters(data); break;
        case link::kCanVoltageCurrent: decoders_.ShowCanPackVoltageCurrent(data); break;
        case link::kCanCapacity: decoders_.ShowCanCapacity(data); break;
        case link::kCanHealth: decoders_.ShowCanHealth(data); break;
        case link::kCanParameterAnswer: Dispatch404hFrame(data, dataLength); break;
        default: break;
      }
      // Decoding and counting are separate. Each identifier below the answer header is decoded by
      // its case, but only those that isCanBroadcast accepts reach listeners.
      broadcast = link::isCanBroadcast(identifier);
    } else if (identifier == link::kCanAnswerHeader) {
      answerHeader(data);
    } else if (identifier == link::kCanAnswerData) {
      answer = answerData(data, &answered);
    }
  }
  if (!broadcast && !answer) return;
  // Told after the decoding, so that what a listener counts never runs ahead of the values shown.
  std::vector<CanDecodedListener*> listeners;
  {
    std::lock_guard lock(listenersMutex_);
    // The list is copied under its own mutex and called with no lock held, so a listener can call
    // addListener or lastAnswerHeader without blocking on itself.
    listeners = listeners_;
  }
  for (CanDecodedListener* listener : listeners) {
    if (broadcast) listener->CanBroadcastDecoded(identifier);
    // answered is the header copied before it was spent, so the listener gets this data frame's
    // command and index.
    if (answer) listener->CanAnswerDecoded(answered.command, answered.index);
  }
}

// Both lost frames and an outgoing request close the open header, so a later data frame cannot be
// matched to an older header.
void CanDispatcher::CanFramesLost() {
  std::lock_guard lock(mutex_);
  dropOpenHeader();
}

void CanDispatcher::CanRequestGoingOut() {
  std::lock_guard lock(mutex_);
  dropOpenHeader();
}

// The caller holds mutex_. With no header open, lastHeader_ is left as it is.
void CanDispatcher::dropOpenHeader() {
  if (!headerOpen_) return;
  lastHeader_ = kSpentHeader;
  headerOpen_ = false;
}

// Runs with mutex_ held, so parameterAnswer_ is also called under it.
void CanDispatcher::Dispatch404hFrame(const uint8_t data[8], uint8_t dataLength) {
  // Shorter frames are ignored entirely.
  if (dataLength != 8) return;
  // Types 0x90 and 0x91 answer parameters that nothing shows.
  if (data[0] != 0x92) return;
  // Byte 1 is the parameter's index: the box shows the wake-up line type (index 1) alone, not whichever
  // parameter answered last.
  if (data[1] == kWakeUpLineTypeIndex) decoders_.ShowWakeUpLineType(data);
  // The parameter window waits for its rows' answers: index d1, value d5.
  if (parameterAnswer_) parameterAnswer_(data[1], data[5]);
}

void CanDispatcher::answerHeader(const uint8_t d[8]) {
  // Layout: the command is big-endian in bytes 0 and 1, the index in bytes 2 and 3, bytes 4 to 6
  // are kept as they are, and the status is byte 7. Bytes 01 23 00 02 give command 0x0123, index
  // 2.
  lastHeader_ = CanAnswerHeader{link::be16(d), link::be16(d + 2), {d[4], d[5], d[6]}, d[7]};
  headerOpen_ = true;
  // Each matching row is marked, status included: a failed status clears the accepted bit but
  // still sets answered.
  for (const AckBit& ack : kAckBits) {
    if (ack.command != lastHeader_.command || ack.index != lastHeader_.index) continue;
    if (ack.withdraws) {
      ackFlags_.unmark(ack.family, ack.bit);
    } else {
      ackFlags_.mark(ack.family, ack.bit, lastHeader_.status);
    }
  }
}

bool CanDispatcher::answerData(const uint8_t d[8], CanAnswerHeader* answered) {
  // A second data frame finds the header closed, sets the spent header again and returns false.
  if (!headerOpen_) {
    lastHeader_ = kSpentHeader;
    return false;
  }
  headerOpen_ = false;
  *answered = lastHeader_;
  // Data came is marked only for headers with status 0.
  if (lastHeader_.status == 0) {
    for (const AckBit& ack : kAckBits) {
      if (ack.command == lastHeader_.command && ack.index == lastHeader_.index && !ack.withdraws)
        ackFlags_.markData(ack.family, ack.bit);
    }
  }
  // The decoder runs whatever the status; only the return value, which decides whether listeners
  // hear of the answer, depends on it.
  const int index = lastHeader_.index;
  switch (lastHeader_.command) {
    case msg::kFirmwareId:
      if (inRange(index, 1, 2)) decoders_.ShowCanModelName(index, d);
      break;
    case msg::kFirmwareVersion:
      if (index == 0) decoders_.ShowCanFwVersion(d);
      break;
    case msg::kPackConfig:
      if (index == 1) decoders_.ShowCanCellConfig(d);
      if (index == 2) decoders_.ShowCanFullChargeCapacity();
      if (index == 4) decoders_.ShowCanDesignVoltage(d);
      if (index == 5) decoders_.ShowCanDesignCapacity(d);
      break;
    case msg::kBarcode16:
      if (inRange(index, 1, 2)) decoders_.ShowCanBarcode16(index, d);
      break;
    // The second message of the 16-character barcode carries the same two halves as the first.
    case msg::kBarcode16Alt:
      if (inRange(index, 1, 2)) decoders_.ShowCanBarcode16(index, d);
      break;
    case msg::kCellVoltages:
      if (inRange(index, 1, 4)) decoders_.ShowCanCellVolts(index, d);
      // The spread is redrawn for every cell-voltage answer, including one whose index is out of
      // range.
      showCellSpread();
      break;
    case msg::kTemperatures:
      if (index == 0) pack_.ShowTemperatures(d);
      break;
    case msg::kTotalChargeCapacity:
      if (index == 0) decoders_.ShowCanTotalChargeCapacity(d);
      break;
    case msg::kPackClock:
      if (index == 0) decoders_.ShowCanRtc(d);
      break;
    case msg::kMeasurement1006:
      if (index == 0) pack_.IgnoreMessage1006(d);
      break;
    case msg::kProtectionFlags:
      if (index == 0) pack_.ShowProtectionFlags(d);
      break;
    case msg::kCycleCount:
      if (index == 0) decoders_.ShowCanCycleCount(d);
      break;
    case msg::kRemainCapacity:
      if (index == 0) decoders_.ShowCanRemainCapacity(d);
      break;
    case msg::kBarcode32:
      if (inRange(index, 1, 4)) decoders_.ShowCanBarcode32(index, d);
      break;
    case msg::kShippingMode:
      if (index == 0) decoders_.ShowCanShippingMode(d);
      break;
    case msg::kEepBarcode:
      if (inRange(index, 1, 4)) decoders_.ShowCanBarcode32Eep(index, d);
      break;
    case msg::kEepCanRecord:
      // Index block x 256 + part: blocks 1 to 3 all land in the one protection buffer.
      if (inRange(index >> 8, 1, 3) && inRange(index & 0xFF, 1, 4))
        decoders_.StoreCanEepRecordPart(index >> 8, index & 0xFF, d, lastHeader_.status);
      break;
    default: break;
  }
  // Spent after decoding, so lastAnswerHeader returns the spent value once the data has been
  // handled.
  lastHeader_ = kSpentHeader;
  return answered->status == 0;
}

void CanDispatcher::showCellSpread() {
  const auto [highest, lowest] = state_.records.CellVoltArray.with([](const CanCellVolts& cells) {
    // The slots are read from slot 0 up to the count, capped at the array size; with four readings
    // counted, cells 1 to 4 are compared.
    const int n = std::min<int>(cells.nonZeroCount, CanCellVolts::kCells);
    return std::pair{MaxOfU16(cells.volts.data(), n), MinOfU16(cells.volts.data(), n)};
  });
  ShowCellSpread(controls_, highest, lowest);
}

// The callback is replaced under mutex_, so it never changes while a 404h frame is being handled.
void CanDispatcher::setParameterAnswer(std::function<void(uint8_t index, uint8_t value)> answer) {
  std::lock_guard lock(mutex_);
  parameterAnswer_ = std::move(answer);
}

// Held under mutex_ because the decoders read this box while frames are dispatched.
void CanDispatcher::setWakeUpLineTypeBox(Control box) {
  std::lock_guard lock(mutex_);
  decoders_.setWakeUpLineTypeBox(box);
}

}  // namespace qv::mainwindow
