#include "platform/AdapterTrouble.h"
#include "platform/Backends.h"
#include "platform/PortDriver.h"

#include "platform/Time.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/time.h>

#include <ftdi.h>
#include <libusb.h>
#include <pthread.h>

namespace qv::platform {
namespace {

constexpr int kVendor = 0x0403;
constexpr int kProduct = 0x6014;
// Milliseconds the chip holds a short reply before it sends it on; low, so a reply is not held back.
constexpr unsigned char kLatencyMs = 2;
// How long one USB transfer of the reader waits. A live chip answers within the latency timer, data or not, so
// a transfer that runs this long met a busy bus or a chip that stalled for a while: the reader asks again.
constexpr unsigned kUsbReadTimeoutMs = 1000;
constexpr int kReadChunk = 4096;  // a whole number of packets at either speed

using Context = std::unique_ptr<ftdi_context, decltype(&ftdi_free)>;

Context newContext() { return Context(ftdi_new(), &ftdi_free); }

// Where the device sits: its USB bus and port path. The key spells it out; the location id packs the bus into
// the top byte and the first six ports into a nibble each, so a re-plug into the same socket keeps both.
struct Place {
  std::string key;
  uint32_t locId = 0;
};

Place placeOf(libusb_device* dev) {
  uint8_t ports[7] = {};
  const int depth = libusb_get_port_numbers(dev, ports, sizeof ports);
  const uint8_t bus = libusb_get_bus_number(dev);
  Place p;
  p.key = "usb:" + std::to_string(bus) + "-";
  p.locId = static_cast<uint32_t>(bus) << 24;
  for (int i = 0; i < depth; ++i) {
    if (i > 0) p.key += '.';
    p.key += std::to_string(ports[i]);
    if (i < 6) p.locId |= static_cast<uint32_t>(ports[i] & 0x0F) << (20 - 4 * i);
  }
  return p;
}

// The key of a location id, for a device that is not on the bus to say where it was looked for.
std::string keyOf(uint32_t locId) {
  std::string key = "usb:" + std::to_string(locId >> 24) + "-";
  for (int i = 0; i < 6; ++i) {
    const uint32_t port = (locId >> (20 - 4 * i)) & 0x0F;
    if (port == 0) break;
    if (i > 0) key += '.';
    key += std::to_string(port);
  }
  return key;
}

// The one line on standard error for an adapter that cannot be used: where it is, and why.
void report(const std::string& key, const std::string& reason) {
  reportAdapterTrouble("libftdi: " + key + ": " + reason);
}

// Calls fn for each FT232H on the bus, within one listing of ctx; fn returns false to stop.
void forEachDevice(ftdi_context* ctx, const std::function<bool(libusb_device*)>& fn) {
  ftdi_device_list* devices = nullptr;
  if (ftdi_usb_find_all(ctx, &devices, kVendor, kProduct) > 0) {
    for (ftdi_device_list* d = devices; d != nullptr; d = d->next) {
      if (!fn(d->dev)) break;
    }
  }
  ftdi_list_free(&devices);
}

// What libusb says of a device libftdi could not open: libftdi's own texts do not tell a device held by another
// program from one that is gone, nor a missing permission from a failed open.
std::string libusbReason(libusb_device* dev) {
  libusb_device_handle* h = nullptr;
  int r = libusb_open(dev, &h);
  if (r == 0) {
    r = libusb_claim_interface(h, 0);
    if (r == 0) libusb_release_interface(h, 0);
    libusb_close(h);
  }
  return r == 0 ? std::string() : std::string(libusb_strerror(static_cast<libusb_error>(r)));
}

// One bulk transfer, waited for under a lock of ours. Several threads transfer at once (the reader, the writer),
// and libusb completes a transfer on whichever of them is handling its events at the time, handing the result over
// through a flag it sets and reads without a lock; the waiter here learns of the end under its own lock instead, so
// the order is plain to see (and to the thread sanitizer). The result is a libusb status; *done is how many bytes
// went, a time-out included.
int bulkTransfer(libusb_context* usb, libusb_device_handle* device, unsigned char endpoint, unsigned char* data,
                 int length, unsigned timeoutMs, int* done) {
  struct Wait {
    std::mutex mutex;
    bool finished = false;
    int flag = 0;  // libusb's own look at the end, while it handles events
  } wait;
  *done = 0;
  libusb_transfer* t = libusb_alloc_transfer(0);
  if (t == nullptr) return LIBUSB_ERROR_NO_MEM;
  libusb_fill_bulk_transfer(
      t, device, endpoint, data, length,
      [](libusb_transfer* ended) {
        auto* w = static_cast<Wait*>(ended->user_data);
        std::lock_guard lock(w->mutex);
        w->flag = 1;
        w->finished = true;
      },
      &wait, timeoutMs);
  int r = libusb_submit_transfer(t);
  if (r < 0) {
    libusb_free_transfer(t);
    return r;
  }
  for (bool cancelled = false;;) {
    {
      std::lock_guard lock(wait.mutex);
      if (wait.finished) break;
    }
    r = libusb_handle_events_completed(usb, &wait.flag);
    if (r < 0 && r != LIBUSB_ERROR_INTERRUPTED && !cancelled) {
      libusb_cancel_transfer(t);
      cancelled = true;
    }
  }
  *done = t->actual_length;
  switch (t->status) {
    case LIBUSB_TRANSFER_COMPLETED: r = 0; break;
    case LIBUSB_TRANSFER_TIMED_OUT: r = LIBUSB_ERROR_TIMEOUT; break;
    case LIBUSB_TRANSFER_STALL: r = LIBUSB_ERROR_PIPE; break;
    case LIBUSB_TRANSFER_NO_DEVICE: r = LIBUSB_ERROR_NO_DEVICE; break;
    case LIBUSB_TRANSFER_OVERFLOW: r = LIBUSB_ERROR_OVERFLOW; break;
    default: r = LIBUSB_ERROR_IO; break;
  }
  libusb_free_transfer(t);
  return r;
}

// An open adapter. Its reader keeps IN transfers queued at the chip, so every byte the chip receives is in the queue
// as soon as the chip sends it, and a purge of the chip and the queue is a purge of the adapter.
//
// While bytes keep coming, up to kInFlight transfers stay queued: the chip always has one to send into, and the
// kernel takes the chip's packets into them whether or not this process runs meanwhile. A thread of a loaded or
// virtualised PC may be held off the CPU for tens of milliseconds at a time, and the chip's own buffer (1 KiB) holds
// 27 ms of a busy CAN bus; with one transfer at a time, such a hold lost what the bus sent meanwhile. Each transfer
// ends within the latency timer once the chip has anything, so the queue covers about as many of those periods as
// it holds transfers. It doubles with each transfer that brings bytes and halves with each that comes back empty,
// down to kBusyDepth while an exchange is under way (a write or a read in the last kBusyMs): a purge ends what is
// queued, and between the short answers of a request and reply protocol little is. Transfers on one endpoint end in
// the order they were queued and libusb hands them back one at a time, on whichever thread handles its events, so
// their bytes reach the queue in order; each goes out again at once. While nobody talks to the adapter one transfer
// is queued at a time and the reader rests kIdlePollMs between empty answers, so an open adapter that nobody talks
// to costs little; the next write wakes it at once.
//
// The reader and the writer transfer through libusb itself, which may be called from several threads at once; the
// libftdi context is used by the open, the purges and the close alone, and a purge runs beside neither a read
// transfer nor a write. A read transfer that runs out of time is queued again; one that fails otherwise (the device
// is gone, mostly) fails the queue, so the next call fails at once instead of waiting, and standard error says why,
// once.
class FtdiPort : public Port {
 public:
  FtdiPort(Context ctx, std::string key, RxQueue& rx)
      : ctx_(std::move(ctx)), key_(std::move(key)), rx_(rx), ins_(makeIns(this)), reader_([this] { readLoop(); }) {}

  ~FtdiPort() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    resume_.notify_all();
    libusb_interrupt_event_handler(ctx_->usb_ctx);
    reader_.join();
    // Releases the interface, which gives the device back to the kernel's serial driver. Any transfer still in
    // flight (one libusb never handed back) is dropped by the close, before its memory goes.
    ftdi_usb_close(ctx_.get());
    for (const auto& in : ins_) libusb_free_transfer(in->transfer);
  }

  // A transfer that runs out of time is a short write, as the adapter's driver reports it.
  FtStatus write(const uint8_t* data, uint32_t n, uint32_t timeoutMs, uint32_t* written) override {
    markBusy();
    std::lock_guard writing(write_);
    if (purgeFailed_.exchange(false)) return FT_IO_ERROR;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(scaled(timeoutMs)).count();
    int put = 0;
    const int r = bulkTransfer(ctx_->usb_ctx, ctx_->usb_dev, static_cast<unsigned char>(ctx_->in_ep),
                               const_cast<uint8_t*>(data), static_cast<int>(n),
                               static_cast<unsigned>(std::max<int64_t>(1, ms)), &put);
    *written = static_cast<uint32_t>(std::max(0, put));
    if (r == 0 || r == LIBUSB_ERROR_TIMEOUT) return FT_OK;
    if (r == LIBUSB_ERROR_NO_DEVICE) gone(r);
    return FT_IO_ERROR;
  }

  // Ends the read transfers queued (their bytes, read before the purge, still reach the queue, which the driver
  // clears after), so that no byte read before the purge reaches the queue after it, then purges the chip. A purge
  // the chip refused leaves it holding what came before: the exchange that asked for it fails at its write rather
  // than read that.
  FtStatus purgeRx() override {
    {
      std::lock_guard lock(mutex_);
      purging_ = true;
    }
    waitForReadsEnded();
    // The purge's control transfer is waited for by libftdi through libusb's own flag, which tells of its end without
    // a lock: it completes on this thread alone, so the reader stops handling events until the purge is done.
    libusb_interrupt_event_handler(ctx_->usb_ctx);
    {
      std::unique_lock lock(mutex_);
      ended_.wait(lock, [this] { return readerParked_; });
    }
    FtStatus status = FT_OK;
    {
      std::lock_guard writing(write_);
      if (ftdi_tciflush(ctx_.get()) != 0) {
        purgeFailed_.store(true);
        status = FT_IO_ERROR;
      }
    }
    {
      std::lock_guard lock(mutex_);
      purging_ = false;
    }
    resume_.notify_all();
    return status;
  }

  // A read is waiting for bytes.
  void pump() override { markBusy(); }

 private:
  static constexpr auto kBusyMs = std::chrono::milliseconds(200);
  static constexpr auto kIdlePollMs = std::chrono::milliseconds(10);
  static constexpr int kInFlight = 64;
  static constexpr int kBusyDepth = 2;
  static constexpr auto kStopWait = std::chrono::milliseconds(3 * kUsbReadTimeoutMs);

  struct In {
    FtdiPort* port = nullptr;
    libusb_transfer* transfer = nullptr;
    bool queued = false;  // submitted, its end not yet handled (under mutex_)
    unsigned char buffer[kReadChunk];
  };

  // Filled once: a transfer that goes out again is not written to while a purge may be ending it.
  static std::vector<std::unique_ptr<In>> makeIns(FtdiPort* port) {
    std::vector<std::unique_ptr<In>> ins;
    for (int i = 0; i < kInFlight; ++i) {
      auto in = std::make_unique<In>();
      in->port = port;
      in->transfer = libusb_alloc_transfer(0);
      if (in->transfer == nullptr) break;  // fewer transfers queued, no less correct
      libusb_fill_bulk_transfer(in->transfer, port->ctx_->usb_dev, static_cast<unsigned char>(port->ctx_->out_ep),
                                in->buffer, kReadChunk, &FtdiPort::ended, in.get(), kUsbReadTimeoutMs);
      ins.push_back(std::move(in));
    }
    return ins;
  }

  void markBusy() {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      busyUntil_ = std::chrono::steady_clock::now() + kBusyMs;
      wake = inFlight_ < depth_;
    }
    // The reader queues the rest now, not after its rest.
    if (wake) libusb_interrupt_event_handler(ctx_->usb_ctx);
  }

  // The queue fails, and standard error says why, once for the port whichever thread finds it.
  void gone(int libusbError) {
    {
      std::lock_guard lock(mutex_);
      failed_ = true;
    }
    if (!reported_.exchange(true)) report(key_, libusb_strerror(static_cast<libusb_error>(libusbError)));
    rx_.fail();
  }

  // Queues a transfer marked queued; false when libusb refused it (the mark is taken back, and the port is gone).
  bool submit(In& in) {
    const int r = libusb_submit_transfer(in.transfer);
    if (r == 0) return true;
    {
      std::lock_guard lock(mutex_);
      in.queued = false;
      --inFlight_;
    }
    ended_.notify_all();
    gone(r);
    return false;
  }

  // A read transfer's end, on the thread handling libusb's events.
  static void LIBUSB_CALL ended(libusb_transfer* t) {
    In& in = *static_cast<In*>(t->user_data);
    in.port->onEnded(in);
  }

  void onEnded(In& in) {
    libusb_transfer* t = in.transfer;
    // Every packet starts with the chip's two modem-status bytes.
    const int packet = static_cast<int>(std::max(ctx_->max_packet_size, 64u));
    int kept = 0;
    for (int at = 0; at < t->actual_length; at += packet) {
      const int n = std::min(packet, t->actual_length - at) - 2;
      if (n > 0) std::copy_n(in.buffer + at + 2, n, in.buffer + kept);
      kept += std::max(0, n);
    }
    // Before the transfer counts as ended: a purge waiting for the ends finds its bytes in the queue.
    if (kept > 0) rx_.push(in.buffer, static_cast<size_t>(kept));

    int failure = 0;
    switch (t->status) {
      case LIBUSB_TRANSFER_COMPLETED:
      case LIBUSB_TRANSFER_TIMED_OUT:
      case LIBUSB_TRANSFER_CANCELLED: break;
      case LIBUSB_TRANSFER_STALL: failure = LIBUSB_ERROR_PIPE; break;
      case LIBUSB_TRANSFER_NO_DEVICE: failure = LIBUSB_ERROR_NO_DEVICE; break;
      case LIBUSB_TRANSFER_OVERFLOW: failure = LIBUSB_ERROR_OVERFLOW; break;
      default: failure = LIBUSB_ERROR_IO; break;
    }
    bool again = false;
    std::vector<In*> more;  // parked transfers queued beside this one as the depth grows
    {
      std::lock_guard lock(mutex_);
      const auto now = std::chrono::steady_clock::now();
      // An answer grows or shrinks the depth; a transfer a purge or close ended tells nothing of the stream.
      if (t->status != LIBUSB_TRANSFER_CANCELLED) {
        depth_ = kept > 0 ? std::min(depth_ * 2, static_cast<int>(ins_.size())) : std::max(kBusyDepth, depth_ / 2);
      }
      const bool reading = failure == 0 && t->status != LIBUSB_TRANSFER_CANCELLED && !stop_ && !purging_ && !failed_ &&
                           (kept > 0 || now < busyUntil_);
      again = reading && inFlight_ <= depth_;  // inFlight_ counts this one still
      if (!again) {
        in.queued = false;
        --inFlight_;
        if (inFlight_ == 0) restUntil_ = now + kIdlePollMs;
      }
      if (reading) more = markQueued(depth_);
    }
    if (failure != 0) gone(failure);
    if (again) submit(in);
    submitAll(more);
    if (!again) ended_.notify_all();
  }

  // Transfers not queued, marked queued, as many as it takes to have `wanted` queued (lock held).
  std::vector<In*> markQueued(int wanted) {
    std::vector<In*> picked;
    for (const auto& in : ins_) {
      if (inFlight_ >= wanted) break;
      if (in->queued) continue;
      in->queued = true;
      ++inFlight_;
      picked.push_back(in.get());
    }
    return picked;
  }

  // Queues the transfers marked queued; once libusb refuses one (the port is gone) the rest are unmarked.
  void submitAll(const std::vector<In*>& marked) {
    for (size_t i = 0; i < marked.size(); ++i) {
      if (submit(*marked[i])) continue;
      std::lock_guard lock(mutex_);
      for (size_t k = i + 1; k < marked.size(); ++k) marked[k]->queued = false;
      inFlight_ -= static_cast<int>(marked.size() - i - 1);
      ended_.notify_all();
      return;
    }
  }

  // Asks libusb to end every read transfer queued. One that is being queued again right now is not found yet: the
  // caller asks again until none is queued.
  void cancelQueued() {
    std::vector<libusb_transfer*> queued;
    {
      std::lock_guard lock(mutex_);
      for (const auto& in : ins_) {
        if (in->queued) queued.push_back(in->transfer);
      }
    }
    for (libusb_transfer* t : queued) libusb_cancel_transfer(t);
  }

  // Ends every read transfer queued and waits until libusb handed each back (the reader handles its events meanwhile).
  void waitForReadsEnded() {
    std::unique_lock lock(mutex_);
    while (inFlight_ > 0) {
      lock.unlock();
      cancelQueued();
      lock.lock();
      ended_.wait_for(lock, std::chrono::milliseconds(5), [this] { return inFlight_ == 0; });
    }
  }

  void readLoop() {
    // Named as the tty backend's reader, so that per-thread accounts and stacks tell it from the thread that opened
    // the port (whose name it would inherit).
    pthread_setname_np(pthread_self(), "usb reader");
    for (;;) {
      std::vector<In*> toQueue;
      auto wait = kIdlePollMs;
      bool stopping = false;
      {
        std::unique_lock lock(mutex_);
        stopping = stop_;
        const auto now = std::chrono::steady_clock::now();
        if (stop_ && stopAt_ == std::chrono::steady_clock::time_point{}) stopAt_ = now;
        // Every transfer handed back, or libusb holding one past any time-out of its own: the close drops it.
        if (stop_ && (inFlight_ == 0 || now - stopAt_ > kStopWait)) return;
        // A port that is gone has nothing more to read: the reader waits for the close.
        if (failed_ && inFlight_ == 0) {
          readerParked_ = true;
          ended_.notify_all();
          resume_.wait(lock, [this] { return stop_; });
          return;
        }
        // A purge has ended every transfer: the reader keeps off libusb until the purge is done.
        if (purging_ && inFlight_ == 0 && !stop_) {
          readerParked_ = true;
          ended_.notify_all();
          resume_.wait(lock, [this] { return !purging_ || stop_; });
          readerParked_ = false;
          continue;
        }
        if (!stop_ && !purging_ && !failed_) {
          // Busy: the depth bytes have brought it to. Idle: one, after a rest since the last came back empty.
          const int want = now < busyUntil_ ? depth_ : now >= restUntil_ ? 1 : 0;
          if (want == 0) {
            wait = std::chrono::duration_cast<std::chrono::milliseconds>(restUntil_ - now) +
                   std::chrono::milliseconds(1);
          }
          toQueue = markQueued(want);
        }
      }
      submitAll(toQueue);
      if (stopping) cancelQueued();
      // The rest is the device's own cadence, not a wait of the protocol: it is not compressed in tests.
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
          std::clamp(wait, std::chrono::milliseconds(1), kIdlePollMs));
      timeval tv{0, static_cast<suseconds_t>(us.count())};
      libusb_handle_events_timeout_completed(ctx_->usb_ctx, &tv, nullptr);
    }
  }

  Context ctx_;
  const std::string key_;
  RxQueue& rx_;
  std::mutex write_;  // held by a write's transfer
  std::mutex mutex_;
  std::condition_variable ended_;   // a read transfer was handed back and not queued again, or the reader parked
  std::condition_variable resume_;  // the purge is done, or the port closes
  bool stop_ = false;
  bool purging_ = false;
  bool readerParked_ = false;  // the reader keeps off libusb (a purge, or the port gone)
  bool failed_ = false;
  int inFlight_ = 0;
  int depth_ = kBusyDepth;  // transfers to keep queued while reading
  std::chrono::steady_clock::time_point busyUntil_ = std::chrono::steady_clock::now() + kBusyMs;
  std::chrono::steady_clock::time_point restUntil_{};
  std::chrono::steady_clock::time_point stopAt_{};  // reader only
  std::atomic<bool> purgeFailed_{false};
  std::atomic<bool> reported_{false};
  const std::vector<std::unique_ptr<In>> ins_;
  std::thread reader_;  // last: it starts once everything it uses is there
};

class LibftdiDriver : public PortDriver {
 public:
  ~LibftdiDriver() override { closeAll(); }

  // An adapter gone since the scan is not opened either; standard error says where it was looked for.
  FtStatus OpenByLocation(uint32_t locId, FtHandle* handle) override {
    const FtStatus status = PortDriver::OpenByLocation(locId, handle);
    if (status == FT_DEVICE_NOT_FOUND) report(keyOf(locId), libusb_strerror(LIBUSB_ERROR_NO_DEVICE));
    return status;
  }

 protected:
  std::vector<PortEntry> enumerate() override {
    std::vector<PortEntry> list;
    Context ctx = newContext();
    if (!ctx) return list;
    forEachDevice(ctx.get(), [&](libusb_device* dev) {
      const Place place = placeOf(dev);
      PortEntry e;
      e.key = place.key;
      e.record.flags = libusb_get_device_speed(dev) >= LIBUSB_SPEED_HIGH ? 2 : 0;  // 2: high speed
      e.record.type = kDeviceTypeFt232h;
      e.record.id = kAcceptedDeviceId;
      e.record.locId = place.locId;
      // The texts are bounded by their fields; a device that will not tell them keeps them empty.
      char manufacturer[64];
      if (ftdi_usb_get_strings(ctx.get(), dev, manufacturer, sizeof manufacturer, e.record.description,
                               sizeof e.record.description, e.record.serialNumber, sizeof e.record.serialNumber) < 0) {
        e.record.description[0] = '\0';
        e.record.serialNumber[0] = '\0';
      }
      list.push_back(e);
      return true;
    });
    return list;
  }

  std::unique_ptr<Port> openPort(const PortEntry& entry, RxQueue& rx, FtStatus* status) override {
    *status = FT_DEVICE_NOT_FOUND;
    Context ctx = newContext();
    if (!ctx) {
      *status = FT_INSUFFICIENT_RESOURCES;
      return nullptr;
    }
    // The kernel's serial driver lets go of the adapter while it is open here, and has it back at close.
    ctx->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    bool open = false;
    forEachDevice(ctx.get(), [&](libusb_device* dev) {
      if (placeOf(dev).key != entry.key) return true;
      open = ftdi_usb_open_dev(ctx.get(), dev) == 0;
      if (!open) {
        // Held by another program (the interface cannot be claimed), not ours to open (no udev rule), gone.
        const std::string why = libusbReason(dev);
        report(entry.key, std::string(ftdi_get_error_string(ctx.get())) + (why.empty() ? "" : " (" + why + ")"));
        *status = FT_DEVICE_NOT_OPENED;
      }
      return false;
    });
    if (!open) return nullptr;  // not found: the open says so
    // The mode the chip's EEPROM gives it (no bit-bang or MPSSE mode left by another program), a short latency
    // timer, and nothing stale in either direction.
    if (ftdi_set_bitmode(ctx.get(), 0x00, BITMODE_RESET) < 0 || ftdi_set_latency_timer(ctx.get(), kLatencyMs) < 0 ||
        ftdi_tcioflush(ctx.get()) < 0) {
      report(entry.key, ftdi_get_error_string(ctx.get()));
      ftdi_usb_close(ctx.get());
      *status = FT_IO_ERROR;
      return nullptr;
    }
    return std::make_unique<FtdiPort>(std::move(ctx), entry.key, rx);
  }
};

}  // namespace

std::unique_ptr<Driver> makeLibftdiDriver() { return std::make_unique<LibftdiDriver>(); }

}  // namespace qv::platform
