// The serial library over termios, counting how often the line is read: it
// tells a port that is waited on from one that is looked at again and again.
#pragma once

#include "serial/pcomm_posix.h"

class CountingPComm : public PosixPComm {
public:
    using PosixPComm::PosixPComm;
    int sio_read(int port, uint8_t* buffer, int length) override {
        ++reads;
        return PosixPComm::sio_read(port, buffer, length);
    }
    int reads = 0;
};
