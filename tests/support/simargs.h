// The simulator's command line parsed in-process, as its main does.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/options.h"

// args without the program name, which is added.
inline std::optional<sim::Options> ParseSimArgs(std::vector<std::string> args, std::string& error) {
    args.insert(args.begin(), "trm4820-sim");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return sim::ParseOptions(static_cast<int>(args.size()), argv.data(), error);
}
