// Line-setting tables of the serial library: rate names and their codes, and
// the codes that make up a line mode word.
#pragma once

#include <cstdint>
#include <string>

namespace Global {

constexpr int kBaudRows = 20;
extern std::string BaudNames[kBaudRows];
extern int16_t BaudCodes[kBaudRows];

// Fills the tables on the first call; later calls do nothing.
void InitLineTables();

// The code of the first row whose name reads as rate; -1 when none does.
int32_t BaudToCode(int32_t rate);

// The rate of a code, 0 when the table has no such code.
int32_t CodeToBaud(int code);

constexpr int16_t kParityNone = 0;
constexpr int16_t kParityOdd = 8;
constexpr int16_t kParityEven = 24;
constexpr int16_t kParityMask = 24;
constexpr int16_t kDataBits8 = 3;
constexpr int16_t kStopBits1 = 0;
constexpr int16_t kStopBits2 = 4;
constexpr int16_t kFlowHardware = 3;
constexpr int16_t kFlowSoftware = 12;

}  // namespace Global
