/*
 * Implements the simulated adapter declared in the header. hostWrite cuts the PC's bytes into
 * adapter frames, first sends on any bytes held late, then passes each frame to handleFrame.
 * handleFrame sends serial requests to the pack, measurement and switch commands to the fixture,
 * and CAN frames to the CAN node, and answers the bit-rate frames itself. Each answer goes through
 * deliver, which applies the schedule's fate, and then through send, which hands bytes over at
 * once or holds them to trickle out. pump lets time pass: it takes due broadcasts and releases
 * held CAN pieces and trickled bytes. Public methods take the recursive mutex, and the private
 * helpers run with it already held.
 */
#include "sim/SimAdapter.h"

#include "platform/AdapterTrouble.h"
#include "platform/PortDriver.h"
#include "platform/Time.h"

#include <algorithm>

namespace qv::sim {

// XOR of all bytes, subtracted from 0xFF: bytes 01 02 give XOR 03 and check FC, and no bytes give
// FF.
uint8_t checksum(const uint8_t* bytes, size_t n) {
  uint8_t x = 0;
  for (size_t i = 0; i < n; ++i) x ^= bytes[i];
  return static_cast<uint8_t>(0xFF - x);
}

// The check covers type, length and payload but not 55 AA or the 0D terminator, so a reply is
// always payload size plus 7 bytes: a 3-byte 0x0702 payload makes 55 AA 07 02 00 03 p p p CHK 0D.
QByteArray replyFrame(uint16_t type, const QByteArray& payload) {
  QByteArray covered;
  covered.append(static_cast<char>(type >> 8));
  covered.append(static_cast<char>(type & 0xFF));
  covered.append(static_cast<char>((payload.size() >> 8) & 0xFF));
  covered.append(static_cast<char>(payload.size() & 0xFF));
  covered.append(payload);
  QByteArray frame("\x55\xAA", 2);
  frame.append(covered);
  frame.append(static_cast<char>(checksum(covered)));
  frame.append('\x0D');
  return frame;
}

// The length nibble goes in the high half of byte 4, and byte 5 holds identifier bits 24 to 28
// with the flag (0x40) and ext (0x20) bits. All eight data bytes are always copied, whatever the
// length says. Identifier 0x443 puts 04 in byte 7 and 43 in byte 8.
QByteArray encodeCan(const CanFrame& f) {
  uint8_t b[19] = {0x55, 0xAA, 0x04, 0x01};
  b[4] = static_cast<uint8_t>((f.length & 0x0F) << 4);
  b[5] = static_cast<uint8_t>(((f.id >> 24) & 0x1F) | (f.flag ? 0x40 : 0) | (f.ext ? 0x20 : 0));
  b[6] = static_cast<uint8_t>(f.id >> 16);
  b[7] = static_cast<uint8_t>(f.id >> 8);
  b[8] = static_cast<uint8_t>(f.id);
  std::copy(f.data, f.data + 8, b + 9);
  b[17] = checksum(b + 2, 15);
  b[18] = 0x0D;
  return QByteArray(reinterpret_cast<const char*>(b), 19);
}

// Only the check byte over bytes 2 to 16 is tested; neither 55 AA 04 01 nor the terminator is
// looked at. The caller must supply 19 readable bytes.
bool decodeCan(const uint8_t* b, CanFrame* out) {
  if (b[17] != checksum(b + 2, 15)) return false;
  out->length = static_cast<uint8_t>(b[4] >> 4);
  out->flag = (b[5] & 0x40) != 0;
  out->ext = (b[5] & 0x20) != 0;
  out->id = static_cast<uint32_t>(b[5] & 0x1F) << 24 | static_cast<uint32_t>(b[6]) << 16 |
            static_cast<uint32_t>(b[7]) << 8 | b[8];
  std::copy(b + 9, b + 17, out->data);
  return true;
}

SimAdapter::SimAdapter(const platform::AdapterListRecord& record)
    : record_(record), startMs_(platform::monotonicMs()) {}

SimAdapter::~SimAdapter() = default;

void SimAdapter::setPack(std::shared_ptr<SerialPack> pack) {
  std::lock_guard lock(mutex_);
  pack_ = std::move(pack);
}

void SimAdapter::setCanNode(std::shared_ptr<CanNode> node) {
  std::lock_guard lock(mutex_);
  can_ = std::move(node);
}

void SimAdapter::setFixture(std::shared_ptr<Fixture> fixture) {
  std::lock_guard lock(mutex_);
  fixture_ = std::move(fixture);
}

std::shared_ptr<SerialPack> SimAdapter::pack() const {
  std::lock_guard lock(mutex_);
  return pack_;
}

std::shared_ptr<CanNode> SimAdapter::canNode() const {
  std::lock_guard lock(mutex_);
  return can_;
}

void SimAdapter::setFaults(const Faults& faults) {
  std::lock_guard lock(mutex_);
  // What a trickle held is handed over at once when the trickle ends, so no byte is lost by the change.
  if (faults.tricklePiece <= 0 && !trickle_.isEmpty()) {
    pushNow(trickle_);
    trickle_.clear();
  }
  faults_ = faults;
  // New faults restart the noise generator from their seed on the next frame sent back.
  noiseSeeded_ = false;
}

Faults SimAdapter::faults() const {
  std::lock_guard lock(mutex_);
  return faults_;
}

// Once unplugged, hostWrite returns FT_IO_ERROR and pump does nothing until replug; the trouble
// report is made only while a port is connected.
void SimAdapter::unplug() {
  std::lock_guard lock(mutex_);
  plugged_ = false;
  if (rx_ != nullptr) {
    rx_->fail();
    platform::reportAdapterTrouble("sim: the adapter was unplugged");
  }
}

void SimAdapter::replug() {
  std::lock_guard lock(mutex_);
  plugged_ = true;
}

bool SimAdapter::plugged() const {
  std::lock_guard lock(mutex_);
  return plugged_;
}

uint8_t SimAdapter::canRateByte() const {
  std::lock_guard lock(mutex_);
  return rateByte_;
}

void SimAdapter::setCanRateByte(uint8_t p) {
  std::lock_guard lock(mutex_);
  rateByte_ = p;
}

void SimAdapter::setAnswersRateQuery(bool answers) {
  std::lock_guard lock(mutex_);
  answersRateQuery_ = answers;
}

std::vector<QByteArray> SimAdapter::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

void SimAdapter::clearWritten() {
  std::lock_guard lock(mutex_);
  written_.clear();
}

// Goes through send, so trickling applies, but no schedule, noise or CAN piecing does.
void SimAdapter::inject(const QByteArray& bytes) {
  std::lock_guard lock(mutex_);
  send(bytes);
}

// Elapsed real time is divided by the time scale: at scale 0.5, 10 real ms are 20 program ms. A
// scale of zero would divide by zero.
int64_t SimAdapter::nowMs() const {
  const double scale = platform::timeScale();
  return static_cast<int64_t>(static_cast<double>(platform::monotonicMs() - startMs_) / scale);
}

// A new connection drops every held and half-read byte, but the frame number the schedule sees,
// the CAN corruption count and the noise state carry on.
void SimAdapter::connect(platform::RxQueue* rx) {
  std::lock_guard lock(mutex_);
  rx_ = rx;
  input_.clear();
  pendingCan_.clear();
  late_.clear();
  trickle_.clear();
  nextPieceMs_ = -1;
}

void SimAdapter::purgeHeld() {
  std::lock_guard lock(mutex_);
  trickle_.clear();
}

void SimAdapter::disconnect() {
  std::lock_guard lock(mutex_);
  rx_ = nullptr;
}

void SimAdapter::pushNow(const QByteArray& bytes) {
  if (rx_ == nullptr || bytes.isEmpty()) return;
  rx_->push(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
}

void SimAdapter::send(const QByteArray& bytes) {
  if (faults_.tricklePiece <= 0) {
    pushNow(bytes);
    return;
  }
  if (rx_ == nullptr || bytes.isEmpty()) return;
  // The timer's cadence starts with the first byte held after a quiet spell.
  if (trickle_.isEmpty()) nextPieceMs_ = std::max(nextPieceMs_, nowMs());
  trickle_.append(bytes);
  releaseTrickle();
}

// With gap 10, nextPieceMs_ 100 and now 125: pieces = 25/10 + 1 = 3, the next piece falls at 130,
// and 3 × tricklePiece bytes go, capped at what is held. With gap 0, each call releases one piece.
void SimAdapter::releaseTrickle() {
  if (trickle_.isEmpty() || faults_.tricklePiece <= 0) return;
  const int64_t now = nowMs();
  const int gap = faults_.trickleGapMs;
  // A piece per gap: when the queue was looked at only after several gaps, as many pieces go as gaps passed.
  int pieces = 1;
  if (gap > 0) {
    if (now < nextPieceMs_) return;
    pieces = static_cast<int>((now - nextPieceMs_) / gap) + 1;
    nextPieceMs_ += static_cast<int64_t>(pieces) * gap;
  }
  const int n = std::min<int>(pieces * faults_.tricklePiece, static_cast<int>(trickle_.size()));
  pushNow(trickle_.left(n));
  trickle_.remove(0, n);
}

QByteArray SimAdapter::noise() {
  if (faults_.noiseMax <= 0) return {};
  if (!noiseSeeded_) {
    noiseState_ = faults_.noiseSeed;
    noiseSeeded_ = true;
  }
  // A linear congruential step; each byte comes from bits 16 to 23 of the state, and the state
  // runs on from frame to frame.
  const auto next = [this] {
    noiseState_ = noiseState_ * 1103515245u + 12345u;
    return static_cast<uint8_t>(noiseState_ >> 16);
  };
  QByteArray out;
  // Between 1 and noiseMax bytes, never none while noise is on.
  const int n = 1 + next() % faults_.noiseMax;
  for (int i = 0; i < n; ++i) {
    uint8_t b = next();
    if (b == 0x55) b = 0x54;
    out.append(static_cast<char>(b));
  }
  return out;
}

void SimAdapter::sendCan(const std::vector<CanFrame>& frames) {
  if (faults_.silent) return;
  for (CanFrame f : frames) {
    if (faults_.canLengthNibble >= 0) f.length = static_cast<uint8_t>(faults_.canLengthNibble);
    QByteArray bytes = encodeCan(f);
    if (faults_.canBadCheck) bytes[17] = static_cast<char>(bytes[17] ^ 0x5A);
    ++canFramesOut_;
    // With canCorruptEvery 3, frames 3, 6, 9 … are changed at bytes 1, 2, 3 …, wrapping after byte
    // 17. The change comes after the check byte is computed.
    if (faults_.canCorruptEvery > 0 && canFramesOut_ % faults_.canCorruptEvery == 0) {
      // Bytes 0 to 17: the terminator is not checked by the reader, so a change there would corrupt nothing.
      const auto at = static_cast<qsizetype>((canFramesOut_ / faults_.canCorruptEvery) % 18);
      bytes[at] = static_cast<char>(bytes[at] ^ 0x24);
    }
    deliver(bytes, true);
  }
}

// The schedule gets a number that counts every frame sent back over the adapter's life. CAN frames
// go to pendingCan_ when canSplitAt is set; all other frames go to send. A lost frame draws no
// noise, so the noise sequence does not move for it.
void SimAdapter::deliver(const QByteArray& frame, bool can) {
  const Fate fate = faults_.schedule ? faults_.schedule(scheduled_++, frame) : Fate::Deliver;
  const auto now = [&](const QByteArray& bytes) {
    if (can && faults_.canSplitAt > 0) {
      pendingCan_.append(bytes);
    } else {
      send(bytes);
    }
  };
  switch (fate) {
    case Fate::Deliver: now(noise() + frame); break;
    case Fate::Lose: break;
    case Fate::Late: late_.append(noise() + frame); break;
    case Fate::Double: {
      // The first copy's noise is stored first because the operands of an overloaded + have no
      // fixed order; this keeps the two noise draws in sequence.
      const QByteArray first = noise() + frame;
      now(first + noise() + frame);
      break;
    }
    case Fate::Split: {
      // A 19-byte CAN frame sends 9 bytes now and keeps 10 late; the late half gets no noise
      // before it.
      const qsizetype half = frame.size() / 2;
      now(noise() + frame.left(half));
      late_.append(frame.mid(half));
      break;
    }
  }
}

// Late bytes go out through send, so they can be trickled but are never cut into CAN pieces.
void SimAdapter::releaseLate() {
  if (late_.isEmpty()) return;
  send(late_);
  late_.clear();
}

void SimAdapter::flushPending() {
  if (pendingCan_.isEmpty() || faults_.canSplitAt <= 0) return;
  // Whole pieces per look at the queue, so a reader's reads end inside frames. All the whole pieces that
  // have built up go at once, as an adapter hands over all it holds: a reader held up by the load catches up
  // instead of falling ever further behind a bus that goes on at its pace.
  const int pending = static_cast<int>(pendingCan_.size());
  const int piece = faults_.canSplitAt;
  // With 50 bytes pending and pieces of 8, 48 go and 2 wait; with 5 pending, fewer than one piece,
  // all 5 go.
  const int n = pending < piece ? pending : pending / piece * piece;
  send(pendingCan_.left(n));
  pendingCan_.remove(0, n);
}

// Due broadcasts are queued first, then held CAN pieces and trickled bytes are released, so a
// broadcast can go out on the same call.
void SimAdapter::pump() {
  std::lock_guard lock(mutex_);
  if (!plugged_) return;
  if (can_) {
    std::vector<CanFrame> out;
    can_->tick(nowMs(), out);
    sendCan(out);
  }
  flushPending();
  releaseTrickle();
}

platform::FtStatus SimAdapter::hostWrite(const uint8_t* data, uint32_t n, uint32_t* written) {
  std::lock_guard lock(mutex_);
  if (!plugged_) return platform::FT_IO_ERROR;
  input_.append(reinterpret_cast<const char*>(data), static_cast<int>(n));
  *written = n;
  // Cut the input into frames; bytes that start no frame are dropped, as the adapter resynchronises on 55 AA.
  for (;;) {
    const int start = input_.indexOf("\x55\xAA");
    if (start < 0) {
      // A trailing 55 is kept, since its AA may come in the next write.
      if (input_.endsWith('\x55')) input_ = input_.right(1);
      else input_.clear();
      break;
    }
    if (start > 0) input_.remove(0, start);
    // Eight bytes are enough to read the type and the length field.
    if (input_.size() < 8) break;
    const auto u8 = [&](int i) { return static_cast<uint8_t>(input_[i]); };
    const uint16_t type = static_cast<uint16_t>(u8(2) << 8 | u8(3));
    int length = 0;
    // Fixed 19-byte frames. 0x0701 and 0x0118 carry L plus a 2-byte expected count; 0x011A carries
    // only L.
    if (type == 0x0401 || type == 0x0109 || type == 0x010B) {
      length = 19;
    } else if (type == 0x0701 || type == 0x0118) {
      length = (u8(4) << 8 | u8(5)) + 10;
    } else if (type == 0x011A) {
      length = (u8(4) << 8 | u8(5)) + 8;
    } else {
      input_.remove(0, 2);  // not a frame the adapter knows
      continue;
    }
    if (input_.size() < length) break;
    const QByteArray frame = input_.left(length);
    input_.remove(0, length);
    // A frame is recorded before its check byte is tested, so written() also holds frames the
    // adapter then ignores.
    written_.push_back(frame);
    // What was held back comes now: after this request reached the adapter, before its answer.
    releaseLate();
    handleFrame(frame);
  }
  return platform::FT_OK;
}

void SimAdapter::handleFrame(const QByteArray& frame) {
  const auto u8 = [&](int i) { return static_cast<uint8_t>(frame[i]); };
  const uint16_t type = static_cast<uint16_t>(u8(2) << 8 | u8(3));
  const int n = static_cast<int>(frame.size());
  // The check covers bytes 2 to n-3, which is n-4 bytes.
  const bool frameOk =
      u8(n - 1) == 0x0D &&
      u8(n - 2) == checksum(reinterpret_cast<const uint8_t*>(frame.constData()) + 2, static_cast<size_t>(n - 4));
  if (!frameOk) return;  // the adapter ignores a frame whose check byte does not hold

  if (type == 0x0701 || type == 0x0118) {
    const int length = u8(4) << 8 | u8(5);
    const uint16_t expected = static_cast<uint16_t>(u8(6) << 8 | u8(7));
    const QByteArray payload = frame.mid(8, length);
    std::vector<QByteArray> answers;
    uint16_t replyType = 0x0702;
    if (type == 0x0701) {
      if (pack_) answers = pack_->answer(payload, expected);
    } else {
      replyType = 0x0119;
      if (fixture_ && payload.size() >= 2) {
        const uint16_t channel = static_cast<uint16_t>(u8(8) << 8 | u8(9));
        QByteArray data = fixture_->measure(channel, expected);
        if (!data.isEmpty()) answers.push_back(data);
      }
    }
    // The pack or fixture has already been asked, so its state moves on even when nothing comes
    // back.
    if (faults_.silent) return;
    for (const QByteArray& answer : answers) {
      QByteArray reply = replyFrame(replyType, answer);
      if (faults_.wrongChk) reply[reply.size() - 2] = static_cast<char>(reply[reply.size() - 2] ^ 0x5A);
      if (faults_.shortBy > 0) reply.chop(std::min<int>(faults_.shortBy, static_cast<int>(reply.size())));
      // The stray bytes bypass the schedule, so they are never lost, late or doubled; only the
      // reply between them is.
      send(faults_.noiseBefore);
      deliver(reply, false);
      send(faults_.leftover);
    }
  } else if (type == 0x011A) {
    // The switch payload starts at byte 6, with no expected-count field.
    if (fixture_) fixture_->switchCommand(frame.mid(6, u8(4) << 8 | u8(5)));
  } else if (type == 0x0401) {
    CanFrame f;
    if (!decodeCan(reinterpret_cast<const uint8_t*>(frame.constData()), &f)) return;
    if (can_) {
      std::vector<CanFrame> out;
      can_->tick(nowMs(), out);  // broadcasts due before this message go out first
      can_->receive(f, out);
      sendCan(out);
    }
  } else if (type == 0x010B) {
    const QByteArray pattern = frame.mid(6, 5);
    // Byte 7 is the rate byte; the frame is taken only when byte 6 is 03 and bytes 8 to 10 are 04
    // 04 07.
    if (pattern[0] == '\x03' && pattern.mid(2) == QByteArray("\x04\x04\x07", 3)) rateByte_ = u8(7);
  } else if (type == 0x0109) {
    if (faults_.silent || !answersRateQuery_) return;
    // The 0x010A reply takes noise but not the schedule, so it always arrives.
    uint8_t b[19] = {0x55, 0xAA, 0x01, 0x0A, 0x00, 0x00, 0x03, rateByte_, 0x04, 0x04, 0x07};
    b[17] = checksum(b + 2, 15);
    b[18] = 0x0D;
    send(noise() + QByteArray(reinterpret_cast<const char*>(b), 19));
  }
}

}  // namespace qv::sim
