/*
 * Program entry. A lone --help or -h prints the usage text and a lone --version prints the version
 * line, both to standard output with exit code 0, before any engine table is filled. Every other
 * command line, including these flags with extra arguments, fills the engine tables once and hands
 * argc and argv unchanged to RunEngine, whose return value becomes the exit code. The usage text
 * is a fixed literal, so changing an option's range or default elsewhere does not change what it
 * prints.
 */
#include <cstdio>
#include <cstring>

#include "build_info.h"
#include "frontend/uci.h"
#include "search/init.h"

namespace {

// The version and data-folder macros are joined to the literals at compile time, so the whole text
// is one constant written with a single fputs.
constexpr const char* UsageText =
    "Kestrune " KESTRUNE_VERSION ", a UCI chess engine for standard chess and Chess960\n"
    "\n"
    "Usage: kestrune                  talk UCI on standard input and output (what a GUI runs)\n"
    "       kestrune bench [MB] [N]   search the fixed benchmark positions with MB of hash\n"
    "                                 (16) and N threads (1), print the nodes and exit\n"
    "       kestrune --help           this text\n"
    "       kestrune --version        the version\n"
    "Any other argument is ignored and the engine talks UCI.\n"
    "\n"
    "Options a GUI sets (setoption name NAME value V):\n"
    "  Hash                     table size in MB, 2 to half the memory (256)\n"
    "  Hash Buckets             1, 2, 4 or 8 entries searched per position (4)\n"
    "  Threads                  1 to the number of processors (1)\n"
    "  MultiPV                  1 to 256 lines reported (1)\n"
    "  Move Overhead            0 to 5000 ms kept back from each move (10)\n"
    "  Ponder                   announced for the GUI; \"go ponder\" always ponders\n"
    "  UCI_Chess960             castling written as king takes rook (false)\n"
    "  UCI_ShowCurrLine         info currline lines (false)\n"
    "  UCI_ShowRefutations      info refutation lines (false)\n"
    "  OwnBook                  play from the opening book (false)\n"
    "  Opening Book             the book file, one of the offered names\n"
    "  Opening Book Randomness  0 (heaviest move) to 100 (any book move) (50)\n"
    "  In-Memory Opening Book   load the whole book into memory (true)\n"
    "  Clear Hash               empty the table and the histories (a button)\n"
    "  UCI_ShowWDL              win/draw/loss chances on score lines (false)\n"
    "  UCI_LimitStrength        play at the rating UCI_Elo names (false)\n"
    "  UCI_Elo                  the rating to play at, from 1320 (1320)\n"
    "  Skill Level              0 to 20; below 20 limits the strength (20)\n"
    "  SyzygyPath               tablebase folders separated by ':' (<empty>: none)\n"
    "  SyzygyProbeDepth, Syzygy50MoveRule, SyzygyProbeLimit   how tablebases are probed\n"
    "\n"
    "Opening books are Polyglot *.bin files, taken from the first of these folders that\n"
    "holds one: the folder of the kestrune program, $XDG_DATA_HOME/kestrune (by default\n"
    "~/.local/share/kestrune), " KESTRUNE_DATA_DIR ".\n"
    "The manual page kestrune(6) says more.\n";

} // namespace

int main(int argc, char** argv) {
    // Answered before anything starts: no tables, no banner, no command loop.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(UsageText, stdout);
        return 0;
    }
    // There is no short form for --version here. "-v", or "--version" followed by another
    // argument, falls through to RunEngine.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("Kestrune " KESTRUNE_VERSION "\n", stdout);
        return 0;
    }
    // The tables are filled only on this path, so the two informational answers return without
    // that cost.
    InitEngineTables();
    return RunEngine(argc, argv);
}
