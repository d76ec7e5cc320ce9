// Line rates in baud and the termios speeds that stand for them: the one
// table the port library and the simulator read the line rate through.
#pragma once

#include <termios.h>

#include <optional>

namespace speeds {

// The termios speed of a rate; nothing for a rate termios has no speed for.
std::optional<speed_t> SpeedOf(long baud);

// The rate of a termios speed; 0 for a speed outside the table.
long BaudOf(speed_t speed);

}  // namespace speeds
