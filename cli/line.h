// One request at a time on a serial line, for the command line: write the
// frame, take the answer as soon as it is complete (or after the line falls
// silent, for an answer whose length its first bytes do not tell), give up
// after a timeout, and retry.
#pragma once

#include <cstdint>
#include <string>

#include "rtu/codec.h"
#include "serial/pcomm.h"

namespace cli {

struct LineOptions {
    int baud = 9600;
    int stopIndex = 0;    // 0: one stop bit, 1: two
    int parityIndex = 0;  // 0 none, 1 odd, 2 even
    int timeoutMs = 1000;
    int retries = 1;
    bool trace = false;
};

enum class Outcome { Ok, NoAnswer, BadAnswer, Exception };

struct Exchange {
    Outcome outcome = Outcome::NoAnswer;
    ByteArray answer;     // the whole answer, CRC included
    uint8_t exceptionCode = 0;
    std::string problem;  // what was wrong, for the user
};

class Line {
public:
    Line(PComm& library, int port, LineOptions options);
    ~Line();

    // 0, or the library's refusal.
    int Open();
    Exchange Transact(const std::string& hexText);
    Exchange Transact(const std::string& hexText, int timeoutMs, int retries);
    const LineOptions& Options() const { return options_; }

private:
    Exchange Once(const ByteArray& frame, int timeoutMs);

    PComm& lib_;
    int port_;
    LineOptions options_;
    bool open_ = false;
};

// The line settings as a technician writes them: "9600 8N1".
std::string Describe(const LineOptions& options);

}  // namespace cli
