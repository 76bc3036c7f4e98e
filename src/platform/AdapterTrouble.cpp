/*
 * Prints each adapter trouble line and keeps the latest one with a running count. A mutex pairs
 * the line and the count for latestAdapterTrouble, while adapterTroubleCount reads the atomic
 * without the lock.
 */
#include "platform/AdapterTrouble.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace qv::platform {
namespace {

std::mutex& troubleMutex() {
  static std::mutex m;
  return m;
}
std::atomic<uint64_t> count{0};
QString& latestLine() {
  static QString line;
  return line;
}

}  // namespace

void reportAdapterTrouble(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  const std::lock_guard lock(troubleMutex());
  latestLine() = QString::fromLocal8Bit(line.c_str());
  // Counted under the lock after the line is stored, so a locked reader always sees a count that
  // matches its line.
  count.fetch_add(1);
}

AdapterTrouble latestAdapterTrouble() {
  const std::lock_guard lock(troubleMutex());
  return {count.load(), latestLine()};
}

uint64_t adapterTroubleCount() { return count.load(); }

}  // namespace qv::platform
