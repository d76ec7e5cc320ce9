// The rows of the lists whose row numbers travel in registers (and the
// connection panel's own line lists): what each row number means.
#pragma once

#include <QtGlobal>

#include <string>
#include <vector>

namespace lists {

using Rows = std::vector<std::string>;

// Also the rows of the connection panel's rate list.
inline const Rows kBaudRates = {"300",   "600",   "1200",  "2400",  "4800",  "9600",
                                "19200", "38400", "43000", "56000", "57600", "115200"};
constexpr int kBaudRow43000 = 8;  // never left selected in the module's rate list
constexpr int kBaudRow9600 = 5;

inline const Rows kDeviceStopBits = {"1.0", "1.5", "2.0"};
// The rows the windows show translated, looked up in the "Lists" context.
inline const Rows kDeviceParity = {QT_TRANSLATE_NOOP("Lists", "NONE"), QT_TRANSLATE_NOOP("Lists", "ODD"),
                                   QT_TRANSLATE_NOOP("Lists", "EVEN")};
inline const Rows kBacklight = {QT_TRANSLATE_NOOP("Lists", "关闭"), QT_TRANSLATE_NOOP("Lists", "开启")};
inline const Rows kChannelEnable = {QT_TRANSLATE_NOOP("Lists", "关闭"), QT_TRANSLATE_NOOP("Lists", "使能")};
inline const Rows kChannels = {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7", "CH8"};

// What the command line, profiles and records call the rows of the
// module's lists, in the same order.
inline const Rows kOffOnWords = {"off", "on"};  // backlight and channel enables
inline const Rows kParityWords = {"none", "odd", "even"};
inline const Rows kStopBitsWords = {"1", "1.5", "2"};

// The connection panel's own line lists.
inline const Rows kPortStopBits = {"1", "2"};
inline const Rows kPortParity = {QT_TRANSLATE_NOOP("Lists", "None"), QT_TRANSLATE_NOOP("Lists", "Odd"),
                                 QT_TRANSLATE_NOOP("Lists", "Even")};

}  // namespace lists
