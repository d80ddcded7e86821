// The "test" command's self-test, run on the Win-at-Chess suite in a folder of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/movelist.h"
#include "chess/movetable.h"
#include "frontend/selftest.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> ReadLines(const fs::path& APath) {
    std::vector<std::string> lines;
    std::ifstream file(APath);
    std::string line;
    while (std::getline(file, line)) lines.push_back(line);
    return lines;
}

// Runs each test in an empty folder of its own and goes back afterwards; the self-test reads and
// writes its files in the current folder.
class TSelfTestFolder : public ::testing::Test {
protected:
    void SetUp() override {
        fPrevious = fs::current_path();
        fFolder = fs::temp_directory_path() / ("kestrune-selftest-" + std::to_string(getpid()));
        fs::remove_all(fFolder);
        fs::create_directories(fFolder);
        fs::current_path(fFolder);
    }
    void TearDown() override {
        fs::current_path(fPrevious);
        fs::remove_all(fFolder);
    }
    fs::path fPrevious;
    fs::path fFolder;
};

// Positions whose side to move, not in check, has a castling move that gives check: the
// quiet-check generator leaves castling out by design, so the slow count differs there.
std::set<std::string> PositionsWithCheckingCastling(const std::vector<std::string>& ALines) {
    std::set<std::string> result;
    TChessBoard board(false);
    TMoveList moves;
    TUnmakeMove undo;
    for (const std::string& line : ALines) {
        board.SetFEN(line);
        if (board.InCheck() != 0) continue;
        board.GenerateMoves(moves);
        for (int i = 0; i < moves.Count; ++i) {
            if (moves.Move[i] < WhiteCastleKingsideMove || moves.Move[i] > BlackCastleQueensideMove)
                continue;
            board.MakeMove(moves.Move[i], undo);
            const bool check = board.InCheck() != 0;
            board.UnMakeMove(undo);
            if (check) {
                result.insert(board.GetFEN());
                break;
            }
        }
    }
    return result;
}

TEST_F(TSelfTestFolder, WinAtChessDisagreesOnlyWhereCastlingChecks) {
    fs::copy_file(fs::path(KESTRUNE_TEST_DATA) / "wac.epd", "wac.epd");
    RunCheckGenTest();
    ASSERT_TRUE(fs::exists("Errors.epd"));
    ASSERT_TRUE(fs::exists("Black & White.epd"));
    EXPECT_EQ(fs::file_size("Black & White.epd"), 0u);

    const std::vector<std::string> errors = ReadLines("Errors.epd");
    const std::set<std::string> expected = PositionsWithCheckingCastling(ReadLines("wac.epd"));
    EXPECT_EQ(std::set<std::string>(errors.begin(), errors.end()), expected);
    EXPECT_EQ(errors.size(), expected.size()) << "a position was reported twice";
}

TEST_F(TSelfTestFolder, WritesBothFilesWhenNothingIsFound) {
    {
        std::ofstream file("quiet.epd");
        file << "4k3/8/8/8/8/8/4P3/R3K3 w Q - bm Ra8+; id \"one\";\n";
        file << "4k3/8/8/8/8/8/8/4K2r w - - bm Kd2; id \"in check, skipped\";\n";
    }
    TCheckGenTest test("quiet.epd");
    test.Execute();
    EXPECT_TRUE(test.Errors().empty());
    EXPECT_TRUE(test.BlackWhite().empty());
    ASSERT_TRUE(fs::exists("Errors.epd"));
    ASSERT_TRUE(fs::exists("Black & White.epd"));
    EXPECT_EQ(fs::file_size("Errors.epd"), 0u);
    EXPECT_EQ(fs::file_size("Black & White.epd"), 0u);
}

TEST_F(TSelfTestFolder, CastlingThatChecksIsReported) {
    {
        std::ofstream file("castle.epd");
        file << "5k2/8/8/8/8/8/8/4K2R w K - bm O-O+; id \"castle\";\n";
    }
    TCheckGenTest test("castle.epd");
    test.Execute();
    ASSERT_EQ(test.Errors().size(), 1u);
    EXPECT_EQ(ReadLines("Errors.epd"), test.Errors());
    EXPECT_TRUE(test.BlackWhite().empty());
}

// The castling part of the move table is shared and follows the last position read; the test
// reads its own positions, but a game of another castling setup must find its castling moves
// as before afterwards.
TEST_F(TSelfTestFolder, GameKeepsItsCastlingSetup) {
    {
        std::ofstream file("standard.epd");
        file << "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - bm O-O; id \"standard castling\";\n";
    }
    TChessBoard game(false);
    game.SetFEN("b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9");
    const auto MoveTexts = [&game]() {
        TMoveList moves;
        game.GenerateMoves(moves);
        std::string text;
        for (int i = 0; i < moves.Count; ++i) text += MoveTable[moves.Move[i]].uciString + " ";
        return text;
    };
    const std::string before = MoveTexts();
    ASSERT_NE(before.find("f1g1"), std::string::npos) << before;

    TCheckGenTest test("standard.epd");
    test.Execute();
    EXPECT_EQ(MoveTexts(), before);
}

TEST_F(TSelfTestFolder, MissingFileRaises) {
    EXPECT_THROW(RunCheckGenTest(), std::runtime_error);
    EXPECT_FALSE(fs::exists("Errors.epd"));
}

// The engine's "test" command works in the engine's current folder; a missing file gives the
// command loop's error line and the engine goes on.
std::string RunEngineHere(const std::string& AInput) {
    const std::string command = "printf '" + AInput + "' | '" + KESTRUNE_BINARY + "'";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t count;
        while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, count);
        pclose(pipe);
    }
    return output;
}

TEST_F(TSelfTestFolder, EngineCommand) {
    std::string output = RunEngineHere("test\\nisready\\nquit\\n");
    EXPECT_NE(output.find("info string error processing command \"test\": cannot open wac.epd"),
        std::string::npos)
        << output;
    EXPECT_NE(output.find("readyok"), std::string::npos) << output;

    fs::copy_file(fs::path(KESTRUNE_TEST_DATA) / "wac.epd", "wac.epd");
    output = RunEngineHere("test\\nisready\\nquit\\n");
    EXPECT_EQ(output.find("error"), std::string::npos) << output;
    EXPECT_NE(output.find("readyok"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists("Errors.epd"));
    EXPECT_TRUE(fs::exists("Black & White.epd"));
}

} // namespace
