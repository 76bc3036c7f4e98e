#pragma once
// An adapter opened as a run opens it: with the read and write time-outs given, its handle the link's.

#include "link/Link.h"
#include "platform/Driver.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qv::test {

inline void openOnLink(platform::Driver& driver, uint32_t locId, link::Link& link, uint32_t timeoutMs) {
  platform::FtHandle h = 0;
  EXPECT_EQ(driver.OpenByLocation(locId, &h), platform::FT_OK);
  driver.SetTimeouts(h, timeoutMs, timeoutMs);
  link.AdapterHandle = h;
}

}  // namespace qv::test
