#pragma once
// The faults of a CAN link, each a row of a test: the byte faults of the link (noise between frames, bytes in
// small pieces) and the frame schedules of the simulated adapter (damaged, lost, late, doubled, split frames).

#include "sim/SimAdapter.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace qv::test {

// The faults of the link, each a row. A frame schedule gives every n-th frame the adapter sends back its fate;
// a CAN answer header lost or late takes its data along (data carries nothing to tell it from another
// answer's, see the reader_schedules fuzz target), data may meet its fate alone.
struct LinkFault {
  const char* name;
  std::function<void(sim::Faults&)> set;
  bool slow;  // frames may not come, or come behind others: a read may need more requests than on a clean link
  // Frames never come whole (a damaged frame is dropped, a lost one never comes, a split frame whose halves have
  // the bus's broadcasts between them is no frame): a read with a fixed number of tries may have every try of a
  // part hit, and then rightly ends without that part.
  bool losesFrames = false;
};

// One frame in n on average, picked by a fixed sequence of numbers, so that the frames hit do not keep step
// with the requests of a cycle.
inline std::function<sim::Fate(int64_t, const QByteArray&)> every(int n, sim::Fate fate) {
  auto dataFate = std::make_shared<std::optional<sim::Fate>>();
  auto draw = std::make_shared<uint32_t>(12345);
  return [n, fate, dataFate, draw](int64_t, const QByteArray& frame) {
    *draw = *draw * 1103515245u + 12345u;
    const sim::Fate mine = (*draw >> 16) % static_cast<uint32_t>(n) == 0 ? fate : sim::Fate::Deliver;
    const bool can = frame.size() == 19 && static_cast<uint8_t>(frame[2]) == 0x04;
    const int id = can ? static_cast<uint8_t>(frame[7]) << 8 | static_cast<uint8_t>(frame[8]) : 0;
    if (id == 0x443 && dataFate->has_value()) return *std::exchange(*dataFate, std::nullopt);
    if (id == 0x442) {
      dataFate->reset();
      if (mine == sim::Fate::Lose || mine == sim::Fate::Late) *dataFate = mine;
    }
    return mine;
  };
}

inline const LinkFault kFaults[] = {
    {"Clean", [](sim::Faults&) {}, false},
    {"Noise", [](sim::Faults& f) { f.noiseMax = 4; }, false},
    // Pieces of five bytes 2 ms apart: about as many bytes a second as the pack sends while a reader asks, so
    // answers also come behind a backlog of broadcasts.
    {"Trickle", [](sim::Faults& f) { f.tricklePiece = 5, f.trickleGapMs = 2; }, true},
    // Pieces of five bytes 1 ms apart: frames still cut anywhere, an answer's data often a read behind.
    {"QuickerTrickle", [](sim::Faults& f) { f.tricklePiece = 5, f.trickleGapMs = 1; }, true},
    {"NoiseAndTrickle", [](sim::Faults& f) { f.noiseMax = 4, f.tricklePiece = 5, f.trickleGapMs = 2; }, true},
    {"EveryNinthBad", [](sim::Faults& f) { f.canCorruptEvery = 9; }, true, true},
    {"Lost", [](sim::Faults& f) { f.schedule = every(8, sim::Fate::Lose); }, true, true},
    {"Late", [](sim::Faults& f) { f.schedule = every(8, sim::Fate::Late); }, true},
    {"Doubled", [](sim::Faults& f) { f.schedule = every(5, sim::Fate::Double); }, true},
    {"Split", [](sim::Faults& f) { f.schedule = every(5, sim::Fate::Split); }, true, true},
};

}  // namespace qv::test
