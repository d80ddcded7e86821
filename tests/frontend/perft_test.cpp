#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "chess/board.h"
#include "frontend/perft.h"

namespace {

struct TPerftCase {
    std::string File;
    int Line = 0;
    std::string FEN;
    std::vector<uint64_t> Counts; // Counts[d - 1] = leaves at depth d
};

std::vector<TPerftCase> ReadPerftFile(const std::string& AName) {
    std::vector<TPerftCase> Cases;
    std::ifstream Input(std::string(KESTRUNE_TEST_DATA) + "/" + AName);
    std::string Text;
    int Line = 0;
    while (std::getline(Input, Text)) {
        ++Line;
        const size_t Semicolon = Text.find(';');
        if (Semicolon == std::string::npos) continue;
        TPerftCase Case {AName, Line, Text.substr(0, Semicolon), {}};
        std::istringstream Rest(Text.substr(Semicolon));
        std::string DepthToken;
        uint64_t Count = 0;
        while (Rest >> DepthToken >> Count) Case.Counts.push_back(Count);
        Cases.push_back(Case);
    }
    return Cases;
}

// Quick runs stop at the first depth above this many leaves; tools/perft_suite goes deeper.
constexpr uint64_t QuickLeafLimit = 1'000'000;

class PerftSuite : public ::testing::TestWithParam<const char*> {
protected:
    // Chess960 positions change the global castling records; leave them standard.
    void TearDown() override { TChessBoard Reset(true); }
};

// Every position of the suite matches the reference counts at every depth up to the limit.
TEST_P(PerftSuite, MatchesReferenceCounts) {
    const std::vector<TPerftCase> Cases = ReadPerftFile(GetParam());
    ASSERT_GE(Cases.size(), 20u) << "perft file not found or empty: " << GetParam();
    const TPerftOutput Sink = [](const std::string&) {};
    for (const TPerftCase& Case : Cases) {
        for (size_t Depth = 1; Depth <= Case.Counts.size(); ++Depth) {
            if (Case.Counts[Depth - 1] > QuickLeafLimit) break;
            EXPECT_EQ(Perft(Case.FEN, int(Depth), false, Sink), Case.Counts[Depth - 1])
                << Case.File << " line " << Case.Line << " depth " << Depth << ": " << Case.FEN;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DataFiles, PerftSuite,
    ::testing::Values("perft_standard.epd", "perft_chess960.epd", "perft_chess960_xfen.epd"),
    [](const auto& AInfo) {
        std::string Name = AInfo.param;
        for (char& Char : Name)
            if (!isalnum(static_cast<unsigned char>(Char))) Char = '_';
        return Name;
    });

// The divide output: one line per root move with its count, an empty line, then the total.
TEST(Perft, DivideLinesAndTotal) {
    std::vector<std::string> Lines;
    const uint64_t Total = Perft(
        StartPositionFEN, 2, true, [&](const std::string& ALine) { Lines.push_back(ALine); });
    EXPECT_EQ(Total, 400u);
    ASSERT_EQ(Lines.size(), 22u);
    std::vector<std::string> Moves;
    for (size_t i = 0; i < 20; ++i) {
        const std::string& Line = Lines[i];
        const size_t Colon = Line.find(": ");
        ASSERT_NE(Colon, std::string::npos) << Line;
        Moves.push_back(Line.substr(0, Colon));
        EXPECT_EQ(Line.substr(Colon, 7), ": 20 = ") << Line;
        EXPECT_EQ(Line.substr(Line.size() - 4), " nps") << Line;
    }
    ASSERT_EQ(Moves.size(), 20u);
    // Pawn pushes by destination, then double pushes, then the knights.
    EXPECT_EQ(Moves.front(), "a2a3");
    EXPECT_EQ(Moves[8], "a2a4");
    EXPECT_EQ(Moves[16], "b1a3");
    EXPECT_EQ(Moves.back(), "g1h3");
    EXPECT_EQ(Lines[20], "");
    EXPECT_EQ(Lines[21].rfind("Nodes: 400, Time: ", 0), 0u) << Lines[21];
    EXPECT_NE(Lines[21].find(".0, NPS: "), std::string::npos) << Lines[21];
}

// Depth 0 counts like depth 1; promotions are written with their letter.
TEST(Perft, ShallowDepthsAndPromotionText) {
    std::string Text;
    EXPECT_EQ(Perft("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", 0, true,
                  [&](const std::string& ALine) { Text += ALine + "\n"; }),
        9u);
    for (const char* Move : {"b7b8q: 1", "b7b8n: 1", "b7b8b: 1", "b7b8r: 1"})
        EXPECT_NE(Text.find(Move), std::string::npos) << Move << "\n" << Text;
}

// Castles are written as UCI moves: king to its square, or king takes rook in Chess960.
TEST(Perft, CastlingMoveText) {
    const struct {
        const char* FEN;
        std::vector<std::string> Castles;
    } Cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"e1g1: 1", "e1c1: 1"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {"e8g8: 1", "e8c8: 1"}},
        {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", {"b1h1: 1", "b1a1: 1"}},
    };
    for (const auto& Case : Cases) {
        std::vector<std::string> Lines;
        Perft(Case.FEN, 1, true, [&](const std::string& ALine) { Lines.push_back(ALine); });
        ASSERT_GE(Lines.size(), 4u) << Case.FEN;
        // Castling comes last in the generator's order.
        const size_t Last = Lines.size() - 3;
        EXPECT_EQ(Lines[Last - 1].substr(0, 7), Case.Castles[0]) << Case.FEN;
        EXPECT_EQ(Lines[Last].substr(0, 7), Case.Castles[1]) << Case.FEN;
    }
    TChessBoard Reset(true);
}

TEST(Perft, RefusesDepthsBeyondItsPlyTable) {
    const TPerftOutput Sink = [](const std::string&) {};
    EXPECT_THROW(Perft(StartPositionFEN, MaxPerftDepth + 1, false, Sink), std::invalid_argument);
    // The deepest allowed depth runs (a stalemate keeps it instant).
    EXPECT_EQ(Perft("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", MaxPerftDepth, false, Sink), 0u);
}

TEST(Perft, ThousandsSeparators) {
    const struct {
        uint64_t Value;
        const char* Text;
    } Cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {119060324, "119,060,324"},
        {1000000, "1,000,000"}};
    for (const auto& Case : Cases) EXPECT_EQ(FormatThousands(Case.Value), Case.Text);
}

} // namespace
