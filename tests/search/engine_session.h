// Helpers for tests of the search and the threads seen through the UCI lines they produce; the
// engine itself is driven by TSession (frontend/uci_test_support.h).
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "frontend/uci_test_support.h"

using TLines = std::vector<std::string>;

// The value after AKey in an info line ("nodes" → "12345"); empty when absent.
inline std::string InfoField(const std::string& ALine, const std::string& AKey) {
    const std::string Key = " " + AKey + " ";
    const size_t At = ALine.find(Key);
    if (At == std::string::npos) return {};
    const size_t Start = At + Key.size();
    return ALine.substr(Start, ALine.find(' ', Start) - Start);
}

// An info line without its clock readings (nps and time), which differ from run to run.
inline std::string WithoutClock(const std::string& ALine) {
    static const std::regex Clock(" (nps|time) [0-9]+");
    return std::regex_replace(ALine, Clock, "");
}
