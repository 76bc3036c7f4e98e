#pragma once
// Why an adapter cannot be opened or used (no permission, held by another program, gone), as a backend says it:
// one line on standard error, and kept, numbered, so that the window can say the same to an operator who never
// sees standard error. Any thread.

#include <QString>

#include <cstdint>
#include <string>

namespace qv::platform {

// Writes the line (with its newline) to standard error and keeps it as the latest.
void reportAdapterTrouble(const std::string& line);

struct AdapterTrouble {
  uint64_t number = 0;  // how many lines were reported before and with this one; 0: none yet
  QString line;         // without its newline
};
// The latest line reported. The number alone costs one atomic read.
AdapterTrouble latestAdapterTrouble();
uint64_t adapterTroubleCount();

}  // namespace qv::platform
