#pragma once
// Byte dumps for failure messages: "01 02 ff".
#include <cstdio>
#include <string>

#include "device/frame/report.h"

namespace quorvex::testing {

inline std::string hexDump(proto::ByteView bytes) {
  std::string out;
  char cell[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(cell, sizeof cell, i == 0 ? "%02x" : " %02x", bytes[i]);
    out += cell;
  }
  return out;
}

}  // namespace quorvex::testing
