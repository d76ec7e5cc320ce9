// trm4820-cli watch: the module's eight temperatures and its own
// temperature, sampled at an interval, one line per sample on standard
// output and, when asked, one row per sample in a CSV file. Runs for a
// count of samples or until SIGINT or SIGTERM; a missed answer is an empty
// sample, never the end of the watch.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/line.h"
#include "cli/options.h"
#include "watch/csvlog.h"

namespace cli {

struct WatchOptions {
    int intervalMs = 1000;  // from one sample's start to the next's; 0: back to back
    int count = 0;          // 0: until a signal ends the watch
    std::string csvPath;    // empty: no file
};

// The words after "watch"; a usage error for any it does not take.
WatchOptions ParseWatch(const std::vector<std::string>& words);

// The CSV file of --csv, opened for appending before the line is touched;
// nothing without --csv, a usage error when it cannot be opened or is no
// log of ours, and an end with kNotWritten when it takes no header.
std::unique_ptr<watch::CsvLog> OpenWatchLog(const WatchOptions& w);

// log may be null.
int CmdWatch(const Options& o, const WatchOptions& w, watch::CsvLog* log, Line& line);

}  // namespace cli
