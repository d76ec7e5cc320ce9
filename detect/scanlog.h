// What a scan sends and what it tells of its progress: the probe every
// candidate is tried with, and the lines the window's monitor and the
// command line's trace show for it, so that both say the same. Lines that
// span more than one line of text break them with "\r\n", as the monitor does.
#pragma once

#include <cstdint>
#include <string>

#include "rtu/codec.h"

namespace detect {

// The read of the module's probe block, CRC appended, ready for the wire.
ByteArray ProbeFrame();

// A candidate port and rate about to be tried.
std::string StartLine(int32_t port, int32_t rate);
// The answer a candidate drew, in hex on a line of its own.
std::string AnswerLines(const ByteArray& answer);
// How a candidate ended: answered or timed out.
std::string EndLine(int32_t port, int32_t rate, bool ok);
// How a candidate ended, in other words: why its port would not open.
std::string EndLineWhy(int32_t port, int32_t rate, const std::string& why);
// The scan is over.
inline constexpr char kDoneLine[] = "检测完成!";

}  // namespace detect
