/*
 * Keeps two parallel tables, rate names and codes, and searches them row by row in either
 * direction; both lookups fill the tables first, so they need no set-up call.
 */
#include "serial/global.h"

#include <cstdlib>

namespace Global {

std::string BaudNames[kBaudRows];
int16_t BaudCodes[kBaudRows];

void InitLineTables() {
    static bool filled = false;
    if (filled)
        return;
    static const char* const names[kBaudRows] = {"50",    "75",    "110",    "134",    "150",    "300",   "600",
                                                 "1200",  "1800",  "2400",   "4800",   "7200",   "9600",  "19200",
                                                 "38400", "57600", "115200", "230400", "460800", "921600"};
    for (int row = 0; row < kBaudRows; ++row) {
        BaudNames[row] = names[row];
        // The code is the row index, so the order of the names fixes the codes: "9600" stands in
        // row 12 and gets code 12.
        BaudCodes[row] = static_cast<int16_t>(row);
    }
    filled = true;
}

int32_t BaudToCode(int32_t rate) {
    InitLineTables();
    for (int row = 0; row < kBaudRows; ++row) {
        if (std::atol(BaudNames[row].c_str()) == rate)
            return BaudCodes[row];
    }
    return -1;
}

int32_t CodeToBaud(int code) {
    InitLineTables();
    for (int row = 0; row < kBaudRows; ++row) {
        if (BaudCodes[row] == code)
            return static_cast<int32_t>(std::atol(BaudNames[row].c_str()));
    }
    return 0;
}

}  // namespace Global
