#pragma once
// One simulated adapter, opened, with every program wait compressed: a test writes a whole frame to it and gets
// back what the adapter (and the pack behind it) answered within the read time-out.

#include "platform/Driver.h"
#include "sim/SimDriver.h"
#include "support/TimeScale.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <memory>

namespace qv::test {

class OpenSimAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter_ = driver_.addAdapter();
    ASSERT_EQ(driver_.OpenByLocation(adapter_->record().locId, &handle_), platform::FT_OK);
    ASSERT_EQ(driver_.SetTimeouts(handle_, 100, 100), platform::FT_OK);
  }
  QByteArray exchange(const QByteArray& request) {
    uint32_t n = 0;
    EXPECT_EQ(driver_.Write(handle_, request.constData(), static_cast<uint32_t>(request.size()), &n), platform::FT_OK);
    QByteArray reply(512, '\0');
    EXPECT_EQ(driver_.Read(handle_, reply.data(), 512, &n), platform::FT_OK);
    return reply.left(n);
  }

  ScopedTimeScale fast_{0.02};
  sim::SimDriver driver_;
  std::shared_ptr<sim::SimAdapter> adapter_;
  platform::FtHandle handle_ = 0;
};

}  // namespace qv::test
