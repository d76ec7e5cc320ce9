// What a scan sends and what it tells of its progress: the probe every
// candidate is tried with, and the lines the window's monitor and the
// command line's trace show for it, so that both say the same. Lines that
// span more than one line of text break them with "\r\n", as the monitor does.
// The command line shows the words as they are; the window passes its
// translation of each.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/translatable.h"
#include "rtu/codec.h"

namespace detect {

// The read of the module's probe block, CRC appended, ready for the wire.
ByteArray ProbeFrame();

// The words of the lines; %1 is the port's number, %2 the rate, %3 how the
// candidate ended.
inline constexpr char kStartWords[] = TRM_TRANSLATE_NOOP("Detect", "开始检测: COM-%1, 波特率 = %2");
inline constexpr char kAnswerWords[] = TRM_TRANSLATE_NOOP("Detect", "收到: ");
inline constexpr char kAnsweredWords[] = TRM_TRANSLATE_NOOP("Detect", "通讯正常");
inline constexpr char kTimedOutWords[] = TRM_TRANSLATE_NOOP("Detect", "通讯超时");
inline constexpr char kEndWords[] = TRM_TRANSLATE_NOOP("Detect", "完成检测: COM-%1, 波特率 = %2, %3");

// The words as a front end shows them; none: as they are.
using Words = std::function<std::string(const char* words)>;

// A candidate port and rate about to be tried.
std::string StartLine(int32_t port, int32_t rate, const Words& words = {});
// The answer a candidate drew, in hex on a line of its own.
std::string AnswerLines(const ByteArray& answer, const Words& words = {});
// How a candidate ended: answered or timed out.
std::string EndLine(int32_t port, int32_t rate, bool ok, const Words& words = {});
// How a candidate ended, in other words: why its port would not open.
std::string EndLineWhy(int32_t port, int32_t rate, const std::string& why, const Words& words = {});
// The scan is over.
inline constexpr char kDoneLine[] = TRM_TRANSLATE_NOOP("Detect", "检测完成!");

}  // namespace detect
