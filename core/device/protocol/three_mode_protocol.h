#pragma once
// ThreeMode group (13): connection, battery and sleep times of a keyboard with a cable, a 2.4 GHz
// receiver and Bluetooth. Keyboards without wireless do not know the group and stay silent.
//
//   getBasicInfo   13 1                         ^ 13 1 mode charge battery
//   setSleepTime   13 2 shallow(32 LE) deep(32 LE) ^ 13 2 shallow deep
//   getSleepTime   13 3                         ^ 13 3 shallow deep
//
// Sleep times are in minutes (the page's option numbers).
#include <cstdint>
#include <string>

#include "device/frame/report.h"
#include "device/frame/reply_match.h"

namespace quorvex::proto {

// The failure of a reply too short for its record.
inline constexpr const char* kShortReplyText = "数据长度不足";

struct WirelessInfo {
  int mode = 0;     // ConnectionMode: USB 0, Mode2_4G 1, Bluetooth1-3 2-4
  int charge = 0;   // ChargingState: NotCharging 0, Charging 1
  int battery = 0;  // percent
  bool operator==(const WirelessInfo&) const = default;
};

struct SleepTimes {
  std::uint32_t shallowSleepTime = 0;
  std::uint32_t deepSleepTime = 0;
  bool operator==(const SleepTimes&) const = default;
};

namespace threeModeProtocol {

hid::OutReport getBasicInfo();
// Throws DeviceError("数据长度不足") for a reply shorter than 5 bytes.
WirelessInfo getBasicInfoData(ByteView reply);
hid::OutReport setSleepTime(const SleepTimes& times);
SleepTimes getSetSleepTimeData(ByteView reply);
hid::OutReport getSleepTime();
// Throws DeviceError("数据长度不足") for a reply shorter than 10 bytes.
SleepTimes getSleepTimeData(ByteView reply);
// "USB", "2.4G", "蓝牙1", "蓝牙2", "蓝牙3"; "未知模式" for any other value. No report.
std::string getModeName(int mode);

}  // namespace threeModeProtocol

}  // namespace quorvex::proto
