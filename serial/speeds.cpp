/*
 * Converts between baud numbers and termios speeds by scanning one table, so a row added there
 * serves both directions.
 */
#include "serial/speeds.h"

namespace speeds {

namespace {

struct SpeedRow {
    long baud;
    speed_t speed;
};
const SpeedRow kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

}  // namespace

// The match is exact: 9601 gives nothing, not the nearest rate.
std::optional<speed_t> SpeedOf(long baud) {
    for (const auto& row : kSpeeds) {
        if (row.baud == baud)
            return row.speed;
    }
    return std::nullopt;
}

long BaudOf(speed_t speed) {
    for (const auto& row : kSpeeds) {
        if (row.speed == speed)
            return row.baud;
    }
    // No row has baud 0, so 0 cannot be mistaken for a rate.
    return 0;
}

}  // namespace speeds
