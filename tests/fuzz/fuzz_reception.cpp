// The serial object's reception fed arbitrary chunks at arbitrary times: the
// store never writes past its end and what GetData returns matches DataLen.
#include <cstddef>
#include <cstdint>

#include "serial/ccomm.h"
#include "tests/support/fakes.h"

// Plays the input as a script against the serial object on virtual time: the first byte sets the
// clock, then each pair of bytes is one step that delivers, waits, reads or toggles the port. The
// length is checked after every step.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VirtualTime vt;
    // Starts just below the 32-bit wrap, so a few waits cross it: 0xF0 gives 0xFFFFFFF0, 16 short.
    VirtualClock clock(vt, size ? 0xFFFFFF00u + data[0] : 0);
    FakeTimer poll(vt);
    FakePComm lib;
    lib.openable = {1};
    cComm comm(lib, clock);
    comm.InitObject(poll);
    comm.OpenComm(1, 9600, 0, 0);
    size_t i = 1;
    while (i + 1 < size) {
        const uint8_t op = data[i++] % 4;
        const uint8_t arg = data[i++];
        switch (op) {
        case 0:
            lib.Deliver(1, ByteArray(static_cast<size_t>(arg) * 97, arg));
            break;
        case 1:
            vt.Advance(arg);
            break;
        case 2: {
            // Taken first, because GetData empties the store; with nothing stored, one byte is
            // still expected.
            const int32_t before = comm.DataLen();
            const size_t got = comm.GetData().size();
            if (got != static_cast<size_t>(before > 0 ? before : 1) || comm.DataLen() != 0)
                __builtin_trap();
            break;
        }
        default:
            if (comm.PortOpen())
                comm.CloseComm();
            else
                comm.OpenComm(1, 9600, arg % 3, arg % 4);
        }
        if (comm.DataLen() < 0 || comm.DataLen() > cComm::kRxBufferSize)
            __builtin_trap();
    }
    return 0;
}
