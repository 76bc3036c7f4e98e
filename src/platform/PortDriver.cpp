/*
 * Implements the driver calls that every backend shares, over a list of ports and a map from
 * handles to open records. RxQueue holds received bytes under one mutex, wakes waiting reads
 * through a condition variable, and keeps an atomic count beside the bytes for lock-free queue
 * status. PortDriver::find hands out a shared_ptr to the open record, so a record stays alive for
 * a call already under way after Close erases it. Each record's read and write mutexes order its
 * calls. Close takes both mutexes before dropping the port, so a later call finds a null port and
 * returns FT_INVALID_HANDLE.
 */
#include "platform/PortDriver.h"

#include "platform/Time.h"

#include <algorithm>
#include <cstring>

namespace qv::platform {

void RxQueue::push(const uint8_t* data, size_t n) {
  // An empty push neither changes the queue nor wakes a waiting read.
  if (n == 0) return;
  {
    std::lock_guard lock(mutex_);
    bytes_.insert(bytes_.end(), data, data + n);
    // The count is stored under the mutex, so size() always sees a count that the bytes once had.
    size_.store(bytes_.size(), std::memory_order_relaxed);
  }
  // Notified after the lock is released, so a woken read does not block at once on the mutex still
  // held here.
  arrived_.notify_all();
}

void RxQueue::fail() {
  {
    std::lock_guard lock(mutex_);
    // Nothing here resets failed_; clear() keeps it as well, so a failed port stays failed.
    failed_ = true;
  }
  arrived_.notify_all();
}

bool RxQueue::failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

void RxQueue::clear() {
  std::lock_guard lock(mutex_);
  bytes_.clear();
  size_.store(0, std::memory_order_relaxed);
}

size_t RxQueue::take(uint8_t* out, size_t wanted, std::chrono::steady_clock::time_point deadline,
                     const std::function<void()>& pump, std::chrono::nanoseconds pumpInterval) {
  for (;;) {
    // The pump runs outside the queue's lock: a simulated port pushes into this queue from its
    // pump, and push takes the same non-recursive mutex.
    if (pump) pump();
    std::unique_lock lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // A failed queue or a passed deadline still hands back what is there. Example: wanted 10, 4
    // bytes held, deadline passed gives 4; wanted 0 returns 0 at once.
    if (bytes_.size() >= wanted || failed_ || now >= deadline) {
      const size_t n = std::min(wanted, bytes_.size());
      std::copy_n(bytes_.begin(), n, out);
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
      size_.store(bytes_.size(), std::memory_order_relaxed);
      return n;
    }
    auto until = deadline;
    // With a pump interval the wait ends early so the loop can pump again; with an interval of 1
    // ms and a deadline 500 ms away, it wakes after 1 ms. A zero interval waits for a push, a
    // failure or the deadline.
    if (pumpInterval.count() > 0) until = std::min(deadline, now + pumpInterval);
    const size_t have = bytes_.size();
    // Any push or a failure since the wait began ends it; spurious wake-ups are filtered, and the
    // loop then pumps and checks again.
    arrived_.wait_until(lock, until, [&] { return bytes_.size() != have || failed_; });
  }
}

FtStatus PortDriver::CreateDeviceInfoList(uint32_t* numDevs) {
  if (numDevs == nullptr) return FT_INVALID_PARAMETER;
  // Listing runs without the lock, so a slow backend does not hold up calls on open handles.
  std::vector<PortEntry> list = enumerate();
  std::lock_guard lock(mutex_);
  list_ = std::move(list);
  *numDevs = static_cast<uint32_t>(list_.size());
  return FT_OK;
}

FtStatus PortDriver::GetDeviceInfoList(AdapterListRecord* list, uint32_t* numDevs) {
  if (list == nullptr || numDevs == nullptr) return FT_INVALID_PARAMETER;
  std::lock_guard lock(mutex_);
  // *numDevs comes in as the caller's capacity: with room for 2 and 5 ports listed, 2 records are
  // copied and 2 is returned. The list is that of the last CreateDeviceInfoList.
  const uint32_t n = std::min<uint32_t>(*numDevs, static_cast<uint32_t>(list_.size()));
  for (uint32_t i = 0; i < n; ++i) list[i] = list_[i].record;
  *numDevs = n;
  return FT_OK;
}

FtStatus PortDriver::OpenByLocation(uint32_t locId, FtHandle* handle) {
  if (handle == nullptr) return FT_INVALID_PARAMETER;
  // A device plugged in after the last listing can still be opened: look it up afresh.
  std::vector<PortEntry> fresh = enumerate();
  auto it = std::find_if(fresh.begin(), fresh.end(), [&](const PortEntry& e) { return e.record.locId == locId; });
  if (it == fresh.end()) return FT_DEVICE_NOT_FOUND;

  auto open = std::make_shared<Open>();
  open->key = it->key;
  {
    std::lock_guard lock(mutex_);
    // Checked before openPort so an exclusive device is not opened twice; the lock is dropped
    // during openPort, hence the second check below.
    for (const auto& [h, o] : open_) {
      if (o->key == open->key) return FT_DEVICE_NOT_OPENED;  // exclusive: a second open fails
    }
  }
  FtStatus status = FT_OK;
  // The queue is handed over before the record is registered, so the port may push into it at
  // once.
  open->port = openPort(*it, *open->rx, &status);
  // A backend that gives nullptr without setting a status still yields an error.
  if (!open->port) return status != FT_OK ? status : FT_DEVICE_NOT_OPENED;
  // A zero pump interval marks a port that delivers on its own; GetQueueStatus counts its queue
  // without the read lock.
  open->pushes = open->port->pumpInterval().count() == 0;

  std::lock_guard lock(mutex_);
  for (const auto& [h, o] : open_) {
    if (o->key == open->key) return FT_DEVICE_NOT_OPENED;  // lost a race with another open of the same device
  }
  // Handles count up from 0x1000, one per successful open.
  const FtHandle h = nextHandle_++;
  open_[h] = std::move(open);
  *handle = h;
  return FT_OK;
}

std::shared_ptr<PortDriver::Open> PortDriver::find(FtHandle handle) {
  std::lock_guard lock(mutex_);
  auto it = open_.find(handle);
  // The returned copy keeps the record alive even after Close erases it from the map.
  return it == open_.end() ? nullptr : it->second;
}

FtStatus PortDriver::SetTimeouts(FtHandle handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) {
  auto open = find(handle);
  if (!open) return FT_INVALID_HANDLE;
  // Both mutexes are taken together without risk of deadlock, so the timeouts never change in the
  // middle of a read or write.
  std::scoped_lock lock(open->readMutex, open->writeMutex);
  open->readTimeoutMs = readTimeoutMs;
  open->writeTimeoutMs = writeTimeoutMs;
  return FT_OK;
}

FtStatus PortDriver::Read(FtHandle handle, void* buffer, uint32_t bytesToRead, uint32_t* bytesReturned) {
  // Zeroed first, so every failing return reports no bytes.
  if (bytesReturned != nullptr) *bytesReturned = 0;
  auto open = find(handle);
  if (!open) return FT_INVALID_HANDLE;
  if (buffer == nullptr && bytesToRead > 0) return FT_INVALID_PARAMETER;
  std::lock_guard lock(open->readMutex);
  if (!open->port) return FT_INVALID_HANDLE;  // closed by another thread meanwhile
  if (open->rx->failed()) return FT_IO_ERROR;
  const auto deadline = std::chrono::steady_clock::now() + scaled(open->readTimeoutMs);
  Port* port = open->port.get();
  // The raw port pointer stays valid: readMutex is held, and Close needs it before it resets the
  // port.
  const size_t n = open->rx->take(
      static_cast<uint8_t*>(buffer), bytesToRead, deadline, [port] { port->pump(); }, port->pumpInterval());
  if (bytesReturned != nullptr) *bytesReturned = static_cast<uint32_t>(n);
  // Bytes that arrived before the device went away are still delivered; the next call fails.
  if (n == 0 && open->rx->failed()) return FT_IO_ERROR;
  return FT_OK;
}

FtStatus PortDriver::Write(FtHandle handle, const void* buffer, uint32_t bytesToWrite, uint32_t* bytesWritten) {
  if (bytesWritten != nullptr) *bytesWritten = 0;
  auto open = find(handle);
  if (!open) return FT_INVALID_HANDLE;
  if (buffer == nullptr && bytesToWrite > 0) return FT_INVALID_PARAMETER;
  std::lock_guard lock(open->writeMutex);
  if (!open->port) return FT_INVALID_HANDLE;
  if (open->rx->failed()) return FT_IO_ERROR;
  uint32_t written = 0;
  const FtStatus status =
      open->port->write(static_cast<const uint8_t*>(buffer), bytesToWrite, open->writeTimeoutMs, &written);
  if (bytesWritten != nullptr) *bytesWritten = written;
  return status;
}

FtStatus PortDriver::PurgeRx(FtHandle handle) {
  auto open = find(handle);
  if (!open) return FT_INVALID_HANDLE;
  std::lock_guard lock(open->readMutex);
  if (!open->port) return FT_INVALID_HANDLE;
  if (open->rx->failed()) return FT_IO_ERROR;
  // The device is purged first, then pumped, then the queue is cleared, so nothing produced before
  // the purge survives. The status returned is the device's, even when the queue was cleared.
  const FtStatus purged = open->port->purgeRx();
  open->port->pump();  // what a simulated device has produced by now is stale too
  open->rx->clear();
  return purged;
}

FtStatus PortDriver::GetQueueStatus(FtHandle handle, uint32_t* rxBytes) {
  if (rxBytes == nullptr) return FT_INVALID_PARAMETER;
  *rxBytes = 0;
  auto open = find(handle);
  if (!open) return FT_INVALID_HANDLE;
  // A pushing port is counted from the atomic, so this call never waits behind a read that is
  // blocked until its deadline.
  if (open->pushes) {
    // The queue outlives a close under way (the handle holds it), and a closed handle is no longer found.
    if (open->rx->failed()) return FT_IO_ERROR;
    *rxBytes = static_cast<uint32_t>(open->rx->size());
    return FT_OK;
  }
  std::lock_guard lock(open->readMutex);
  if (!open->port) return FT_INVALID_HANDLE;
  if (open->rx->failed()) return FT_IO_ERROR;
  // Pumping under readMutex keeps it from running at the same time as a read's pump.
  open->port->pump();  // what a simulated device has produced by now
  *rxBytes = static_cast<uint32_t>(open->rx->size());
  return FT_OK;
}

FtStatus PortDriver::Close(FtHandle handle) {
  std::shared_ptr<Open> open;
  {
    std::lock_guard lock(mutex_);
    auto it = open_.find(handle);
    if (it == open_.end()) return FT_INVALID_HANDLE;
    // Removed from the map first, so no new call finds the handle; calls that already hold the
    // record finish against it.
    open = std::move(it->second);
    open_.erase(it);
  }
  // Wait for a read or write in progress on another thread before the port goes.
  std::scoped_lock lock(open->readMutex, open->writeMutex);
  open->port.reset();
  return FT_OK;
}

void PortDriver::closeAll() {
  // The handles are copied out first because Close takes mutex_ itself.
  std::vector<FtHandle> handles;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [h, o] : open_) handles.push_back(h);
  }
  for (FtHandle h : handles) Close(h);
}

}  // namespace qv::platform
