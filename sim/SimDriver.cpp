/*
 * Simulates the adapter driver: SimDriver keeps a list of SimAdapter objects, lists the plugged
 * ones as port entries keyed "sim:" plus their index, and opens a SimPort over the adapter a key
 * names. SimPort ties one adapter to the caller's receive queue for its lifetime and forwards
 * writes, pumps and purges to it.
 */
#include "sim/SimDriver.h"

#include "platform/AdapterTrouble.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace qv::sim {
namespace {

class SimPort : public platform::Port {
 public:
  // The receive queue is attached for the port's whole life, and the destructor detaches it.
  SimPort(std::shared_ptr<SimAdapter> adapter, platform::RxQueue& rx) : adapter_(std::move(adapter)) {
    adapter_->connect(&rx);
  }
  ~SimPort() override { adapter_->disconnect(); }

  // The third argument is ignored; the buffer, its length and the written pointer go to the
  // adapter as they are.
  platform::FtStatus write(const uint8_t* data, uint32_t n, uint32_t, uint32_t* written) override {
    return adapter_->hostWrite(data, n, written);
  }
  void pump() override { adapter_->pump(); }
  platform::FtStatus purgeRx() override {
    adapter_->purgeHeld();
    return platform::FT_OK;
  }
  std::chrono::nanoseconds pumpInterval() const override { return std::chrono::microseconds(200); }

 private:
  std::shared_ptr<SimAdapter> adapter_;
};

}  // namespace

SimDriver::~SimDriver() { closeAll(); }

std::shared_ptr<SimAdapter> SimDriver::addAdapter(uint32_t deviceId, const char* serial, const char* description,
                                                  uint32_t locId) {
  std::lock_guard lock(mutex_);
  platform::AdapterListRecord r{};
  r.flags = 2;  // high speed
  r.type = platform::kDeviceTypeFt232h;
  r.id = deviceId;
  // A zero locId is taken from the list size, so the first adapter gets 0x11 and the second 0x12.
  r.locId = locId != 0 ? locId : static_cast<uint32_t>(0x11 + adapters_.size());
  char defaultSerial[16];
  // Default serials count from 1, so the first is QVSIM001. snprintf cuts any text longer than the
  // record's field.
  std::snprintf(defaultSerial, sizeof defaultSerial, "QVSIM%03zu", adapters_.size() + 1);
  std::snprintf(r.serialNumber, sizeof r.serialNumber, "%s", serial != nullptr ? serial : defaultSerial);
  std::snprintf(r.description, sizeof r.description, "%s", description != nullptr ? description : "Simulated adapter");
  adapters_.push_back(std::make_shared<SimAdapter>(r));
  return adapters_.back();
}

std::vector<std::shared_ptr<SimAdapter>> SimDriver::adapters() const {
  std::lock_guard lock(mutex_);
  return adapters_;
}

void SimDriver::failListing(platform::FtStatus status) {
  std::lock_guard lock(mutex_);
  listingStatus_ = status;
}

platform::FtStatus SimDriver::CreateDeviceInfoList(uint32_t* numDevs) {
  {
    std::lock_guard lock(mutex_);
    // A status set by failListing is returned before the base driver is asked, and the lock is let
    // go before that call.
    if (listingStatus_ != platform::FT_OK) return listingStatus_;
  }
  return PortDriver::CreateDeviceInfoList(numDevs);
}

platform::FtStatus SimDriver::GetDeviceInfoList(platform::AdapterListRecord* list, uint32_t* numDevs) {
  {
    std::lock_guard lock(mutex_);
    if (listingStatus_ != platform::FT_OK) return listingStatus_;
  }
  return PortDriver::GetDeviceInfoList(list, numDevs);
}

std::vector<platform::PortEntry> SimDriver::enumerate() {
  std::lock_guard lock(mutex_);
  std::vector<platform::PortEntry> list;
  // Unplugged adapters are skipped but keep their list index in the key: with adapter 0 unplugged,
  // the one entry listed is keyed "sim:1".
  for (size_t i = 0; i < adapters_.size(); ++i) {
    if (!adapters_[i]->plugged()) continue;
    platform::PortEntry e;
    e.record = adapters_[i]->record();
    e.key = "sim:" + std::to_string(i);
    list.push_back(e);
  }
  return list;
}

std::unique_ptr<platform::Port> SimDriver::openPort(const platform::PortEntry& entry, platform::RxQueue& rx,
                                                    platform::FtStatus* status) {
  std::shared_ptr<SimAdapter> adapter;
  {
    std::lock_guard lock(mutex_);
    const size_t i = std::stoul(entry.key.substr(4));
    if (i < adapters_.size()) adapter = adapters_[i];
  }
  // An index past the list or an unplugged adapter reports trouble and returns no port; status is
  // written only on this path.
  if (!adapter || !adapter->plugged()) {
    platform::reportAdapterTrouble("sim: " + entry.key + ": no such device");
    *status = platform::FT_DEVICE_NOT_FOUND;
    return nullptr;
  }
  return std::make_unique<SimPort>(std::move(adapter), rx);
}

}  // namespace qv::sim
