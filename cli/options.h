// What the command line was asked to do: line settings, station, output
// form and the command words, parsed from argv.
#pragma once

#include <string>
#include <vector>

namespace cli {

// kDiffers: profile diff found the module unlike the profile, as diff(1)
// says of two files. kNotWritten: a file the tool writes (the --csv log,
// the record, a saved profile) could not be written; as with a write the
// module did not take, what was meant to be kept is not.
enum Exit {
    kOk = 0,
    kDiffers = 1,
    kUsage = 2,
    kCannotOpen = 3,
    kNoAnswer = 4,
    kBadAnswer = 5,
    kNotTaken = 6,
    kNotWritten = 6
};

struct LineOptions {
    int baud = 9600;
    int stopIndex = 0;    // 0: one stop bit, 1: two
    int parityIndex = 0;  // 0 none, 1 odd, 2 even
    int timeoutMs = 1000;
    int retries = 1;
    bool trace = false;
};

struct Options {
    std::string port;
    LineOptions line;
    int station = 1;
    int modelRow = -1;
    bool json = false;
    bool timeoutGiven = false;
    bool force = false;      // write line settings the tool itself could not open
    bool follow = false;     // write: restart the module and reopen at what was written
    bool noRestart = false;  // profile apply: leave the restart to the user
    bool each = false;       // profile apply: module after module until Ctrl-C
    std::vector<std::string> words;
};

// Exits with the help text or a usage error where argv asks for it.
Options Parse(int argc, char** argv);

[[noreturn]] void UsageError(const std::string& message);

// A whole number from low to high, or a usage error naming the option.
int IntArg(const std::string& option, const std::string& value, int low, int high);

// A channel number 1 to 8, or a usage error naming what took it
// ("read temp", "calibrate").
int ChannelArg(const std::string& what, const std::string& value);

// The stations of "--stations A-B" (or of one station), or a usage
// error that says what a range is.
struct StationRange {
    int first = 0;
    int last = 0;
};
StationRange StationsArg(const std::string& value);

// A usage error when a command was given more words than its form takes:
// used is how many words it took, form what it is ("read temps").
void NoMoreWords(const Options& o, size_t used, const std::string& form);

// The line settings as a technician writes them: "9600 8N1".
std::string Describe(const LineOptions& options);

}  // namespace cli
