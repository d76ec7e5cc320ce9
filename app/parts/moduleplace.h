// Where the module is: the port the main window has open, the line it is
// open at and the station its address box names. The main window keeps it
// true as its port and address box change; the windows that talk to the
// module read it at each request, and hear when it moves, so that a module
// followed to a new line or station is followed by all of them at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/event.h"

class ModulePlace {
public:
    // The port and the line it is open at; port 0 while none is open.
    struct Line {
        int port = 0;
        long baud = 0;
        int stopIndex = 0;    // 0 one stop bit, 1 two
        int parityIndex = 0;  // 0 none, 1 odd, 2 even

        bool operator==(const Line& o) const {
            return port == o.port && baud == o.baud && stopIndex == o.stopIndex && parityIndex == o.parityIndex;
        }
        bool operator!=(const Line& o) const { return !(*this == o); }
    };

    // Each raises Changed when it changes anything.
    void SetLine(const Line& line);
    void SetLent(bool lent);  // a scan has the port
    void SetStationText(const std::string& text);

    bool Open() const { return line_.port > 0; }
    bool Lent() const { return lent_; }
    const Line& CurrentLine() const { return line_; }
    // "COM3"; "" while no port is open.
    std::string PortName() const;
    // What the address box holds, as typed.
    const std::string& StationText() const { return stationText_; }
    // The station the address box names; nothing while it names none.
    std::optional<uint8_t> Station() const { return station_; }

    Event<> Changed;

private:
    Line line_;
    bool lent_ = false;
    std::string stationText_;
    std::optional<uint8_t> station_;
};
