// The move-generator self-test behind the "test" command: the quiet-check generator against a count
// made the slow way, for each position of an EPD file and for its colour-flipped copy.
#pragma once

#include <string>
#include <vector>

#include "chess/types.h"

class TCheckGenTest {
public:
    // Reads the positions, one per line; a file that cannot be opened raises std::runtime_error.
    explicit TCheckGenTest(const std::string& AFileName);

    // Runs the test and writes "Errors.epd" (positions where the generator disagrees with the slow
    // count) and "Black & White.epd" (positions whose two colours disagree) to the current folder.
    void Execute();

    [[nodiscard]] const std::vector<std::string>& Errors() const noexcept { return fErrors; }
    [[nodiscard]] const std::vector<std::string>& BlackWhite() const noexcept {
        return fBlackWhite;
    }

private:
    std::vector<std::string> fFEN;
    std::vector<std::string> fErrors;
    std::vector<std::string> fBlackWhite;
    TUnmakeMove fUnmake;
};

// The "test" command: the self-test over "wac.epd" in the current folder.
void RunCheckGenTest();
