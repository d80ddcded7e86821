// Strength levels: which option decides, the rating -> level map, the noise, that the limit off
// changes nothing, and a limited search that keeps its node budget and still answers at once
// while it waits out its thinking time.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "search/engine_session.h"
#include "search/strength.h"

namespace {

// The line without its time-dependent fields, for comparing two runs.
std::string WithoutTimes(const std::string& ALine) {
    static const std::regex Timed(" (time|nps|hashfull) [0-9]+");
    return std::regex_replace(ALine, Timed, "");
}

// The lines of a search that do not depend on the clock: the timed figures taken out, and the
// lines written only once the search has run a while (fail-high lines, current moves, the
// once-a-second statistics) left out, as a slow build reaches them where a fast one does not.
TLines WithoutTimes(const TLines& ALines) {
    static const std::regex Clocked("^info time | lowerbound | currmove | currline ");
    TLines Result;
    for (const std::string& Line : ALines)
        if (!std::regex_search(Line, Clocked)) Result.push_back(WithoutTimes(Line));
    return Result;
}

} // namespace

TEST(StrengthOptionTest, PrecedenceAndClampingFollowTheOptionRules) {
    const int32_t MaxElo = TStrengthSettings::MaxElo();
    struct TCase {
        const char* Commands;
        TLines Reply;
        bool Limited;
        double Level; // when limited
        int32_t Elo; // 0: came from the skill level
    };
    const TCase Cases[] = {
        {"", {}, false, 0, 0},
        // UCI_Elo alone does nothing while the limit is off.
        {"setoption name UCI_Elo value 1500", {"info string UCI_Elo set to 1500"}, false, 0, 0},
        {"setoption name Skill Level value 5", {"info string Skill Level set to 5"}, true, 5, 0},
        {"setoption name Skill Level value 20", {"info string Skill Level set to 20"}, false, 0, 0},
        {"setoption name Skill Level value 25", {"info string Skill Level set to 20"}, false, 0, 0},
        {"setoption name Skill Level value -3", {"info string Skill Level set to 0"}, true, 0, 0},
        {"setoption name Skill Level value lots", {"info string Skill Level set to 20"}, false, 0, 0},
        // The limit on: UCI_Elo decides over any skill level.
        {"setoption name UCI_LimitStrength value true\nsetoption name Skill Level value 3",
            {"info string Limit strength set to True", "info string Skill Level set to 3"}, true,
            LevelForElo(TStrengthSettings::MinElo), TStrengthSettings::MinElo},
        {"setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1000",
            {"info string Limit strength set to True", "info string UCI_Elo set to 1320"}, true,
            LevelForElo(1320), 1320},
        {"setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 999999",
            {"info string Limit strength set to True",
                "info string UCI_Elo set to " + std::to_string(MaxElo)},
            true, LevelForElo(MaxElo), MaxElo},
        {"setoption name UCI_LimitStrength value true\nsetoption name UCI_LimitStrength value false",
            {"info string Limit strength set to True", "info string Limit strength set to False"},
            false, 0, 0},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Commands);
        TSession Session;
        EXPECT_EQ(Session.Run(Case.Commands), Case.Reply);
        const TStrength Strength = Session.Engine.ThreadPool().Strength();
        EXPECT_EQ(Strength.Limited(), Case.Limited);
        if (!Case.Limited) continue;
        EXPECT_DOUBLE_EQ(Strength.Level(), Case.Level);
        EXPECT_EQ(Strength.Elo(), Case.Elo);
    }
}

TEST(StrengthMapTest, HigherRatingsNeverMapToLowerLevels) {
    const int32_t MaxElo = TStrengthSettings::MaxElo();
    EXPECT_GT(MaxElo, TStrengthSettings::MinElo);
    EXPECT_GE(LevelForElo(TStrengthSettings::MinElo), 0.0);
    // Every rating the option offers is a limited level below full strength.
    EXPECT_LT(LevelForElo(MaxElo), TStrength::MaxLevel);
    double Previous = LevelForElo(TStrengthSettings::MinElo);
    for (int32_t Elo = TStrengthSettings::MinElo + 1; Elo <= MaxElo; ++Elo) {
        const double Level = LevelForElo(Elo);
        ASSERT_GE(Level, Previous) << Elo;
        Previous = Level;
    }
    EXPECT_GT(LevelForElo(MaxElo), LevelForElo(TStrengthSettings::MinElo));
    // Outside the table the ends hold.
    EXPECT_DOUBLE_EQ(LevelForElo(0), LevelForElo(TStrengthSettings::MinElo));
    EXPECT_DOUBLE_EQ(LevelForElo(MaxElo + 500), LevelForElo(MaxElo));
}

TEST(StrengthLevelTest, BudgetsGrowWithTheLevelAndFullStrengthLimitsNothing) {
    const TStrength Full;
    EXPECT_FALSE(Full.Limited());
    EXPECT_EQ(Full.NodeBudget(), UINT64_MAX);
    EXPECT_EQ(Full.DepthCap(), 0);
    EXPECT_EQ(Full.NoiseAmplitude(), 0);
    EXPECT_EQ(Full.Noise(12345), 0);
    EXPECT_EQ(Full.PickCount(), 0);
    EXPECT_EQ(Full.BookPlies(), -1);
    EXPECT_TRUE(Full.UseTablebases());
    EXPECT_FALSE(TStrength(TStrength::MaxLevel, 0, 20, 1).Limited());

    for (double Level = 0; Level + 1 < TStrength::MaxLevel; Level += 1) {
        SCOPED_TRACE(Level);
        const TStrength Lower(Level, 0, 0, 1);
        const TStrength Higher(Level + 1, 0, 0, 1);
        EXPECT_LT(Lower.NodeBudget(), Higher.NodeBudget());
        EXPECT_LE(Lower.DepthCap(), Higher.DepthCap());
        EXPECT_GE(Lower.NoiseAmplitude(), Higher.NoiseAmplitude());
        EXPECT_LE(Lower.BookPlies(), Higher.BookPlies());
        EXPECT_GE(Lower.DepthCap(), 1);
        EXPECT_LE(Lower.UseTablebases(), Higher.UseTablebases());
    }
    EXPECT_FALSE(TStrength(0, 0, 0, 1).UseTablebases());
    EXPECT_TRUE(TStrength(TStrength::TablebaseLevel, 0, 0, 1).UseTablebases());
    EXPECT_GT(TStrength(0, 0, 0, 1).PickCount(), 1);
    EXPECT_EQ(TStrength(10, 0, 0, 1).PickCount(), 0);
}

TEST(StrengthNoiseTest, SamePositionSameNoiseWithinAGameAndOtherNoiseInTheNext) {
    const TStrength Game1(2, 0, 2, 0x1234);
    const TStrength Game1Again(2, 0, 2, 0x1234);
    const TStrength Game2(2, 0, 2, 0x9876);
    ASSERT_GT(Game1.NoiseAmplitude(), 0);
    int Differ = 0;
    int Nonzero = 0;
    for (uint64_t i = 1; i <= 200; ++i) {
        const uint64_t Key = i * 0x9E3779B97F4A7C15ULL;
        const int32_t Noise = Game1.Noise(Key);
        EXPECT_EQ(Noise, Game1.Noise(Key));
        EXPECT_EQ(Noise, Game1Again.Noise(Key));
        EXPECT_LE(std::abs(Noise), Game1.NoiseAmplitude());
        Differ += Noise != Game2.Noise(Key) ? 1 : 0;
        Nonzero += Noise != 0 ? 1 : 0;
    }
    EXPECT_GT(Differ, 150);
    EXPECT_GT(Nonzero, 150);

    // A new game draws a new seed.
    TSession Session;
    TStrengthSettings& Settings = Session.Engine.ThreadPool().StrengthSettings();
    const uint64_t Before = Settings.GameSeed;
    Session.Run("ucinewgame");
    EXPECT_NE(Settings.GameSeed, Before);
}

TEST(StrengthPickTest, OnlyMovesWithinTheMarginArePicked) {
    const TStrength Weakest(0, 0, 0, 7);
    const int32_t Margin = Weakest.PickMargin();
    const int32_t Close[] = {100, 100 - Margin, 100 - Margin - 1};
    const int32_t Far[] = {100, 100 - Margin - 1, 100 - Margin - 2};
    bool Seen[3] = {};
    for (uint64_t Key = 1; Key <= 200; ++Key) {
        const int Picked = Weakest.PickMove(Key * 0x2545F4914F6CDD1DULL, Close, 3);
        ASSERT_GE(Picked, 0);
        ASSERT_LE(Picked, 1);
        Seen[Picked] = true;
        EXPECT_EQ(Weakest.PickMove(Key, Far, 3), 0);
    }
    EXPECT_TRUE(Seen[0] && Seen[1]);
}

TEST(StrengthSearchTest, TheLimitOffChangesNoLine) {
    const std::string Search = "position startpos moves e2e4 e7e5\ngo depth 7";
    TSession Plain;
    const TLines Expected = WithoutTimes(Plain.Search(Search));
    TSession Off;
    Off.Run("setoption name UCI_Elo value 1800\nsetoption name Skill Level value 20\n"
            "setoption name UCI_LimitStrength value false");
    EXPECT_EQ(WithoutTimes(Off.Search(Search)), Expected);
    // Analysis is full strength whatever the limit.
    TSession Analysis;
    Analysis.Run("setoption name UCI_LimitStrength value true");
    const size_t Mark = Analysis.Mark();
    Analysis.Send("position startpos\ngo infinite");
    ASSERT_TRUE(Analysis.WaitForLine(Mark, "info depth 4", 30));
    Analysis.Send("stop");
    Analysis.Engine.ThreadPool().WaitForSearch();
    EXPECT_EQ(TSession::Count(Analysis.Since(Mark),
                  "info string Strength limit off for analysis (go infinite): full strength"),
        1U);
}

TEST(StrengthSearchTest, ALimitedSearchKeepsItsBudgetAndAnswersAtOnceWhileItWaits) {
    TSession Session;
    Session.Run("setoption name Skill Level value 3");
    const TStrength Strength = Session.Engine.ThreadPool().Strength();
    ASSERT_TRUE(Strength.Limited());
    // A clock so long that the thinking-time wait outlasts every liveness limit below.
    const std::string Go = "go wtime 90000000 btime 90000000";
    for (const bool Ponder : {false, true}) {
        SCOPED_TRACE(Ponder ? "ponder" : "normal");
        const size_t Mark = Session.Mark();
        Session.Send("position startpos moves d2d4\n" + Go + (Ponder ? " ponder" : ""));
        // The budget is spent long before the wait ends: the last statistics line comes, but no
        // answer until the stop.
        ASSERT_TRUE(Session.WaitForLine(Mark, "info string Strength limited: Skill Level 3", 30));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (Ponder) Session.Send("ponderhit");
        EXPECT_EQ(TSession::Count(Session.Since(Mark), "bestmove"), 0U);
        EXPECT_EQ(Session.Run("isready"), TLines {"readyok"});
        Session.Send("stop");
        ASSERT_TRUE(Session.WaitForLine(Mark, "bestmove", 10));
        Session.Engine.ThreadPool().WaitForSearch();
        // The nodes of the whole search stay within the budget and one check interval per kind.
        const TLines Lines = Session.Since(Mark);
        uint64_t Nodes = 0;
        for (const std::string& Line : Lines)
            if (!InfoField(Line, "nodes").empty()) Nodes = std::stoull(InfoField(Line, "nodes"));
        EXPECT_GT(Nodes, 0U);
        EXPECT_LE(Nodes, Strength.NodeBudget() + 2 * 64 + 64);
        EXPECT_EQ(TSession::Count(Lines, "info string Strength limited"), 1U);
    }
}

// The weakest level's budget is spent inside the first iteration of a tactical position; the
// iteration still completes, so the move played has been searched: its score stays within the
// noise and the pick margin of a full-strength search of the same depth.
TEST(StrengthSearchTest, TheFirstIterationCompletesWhateverTheBudget) {
    const std::string Position = "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/"
                                 "R3K2R w KQkq - 0 1\n";
    const auto LastScore = [](const TLines& ALines) {
        std::string Score;
        for (const std::string& Line : ALines)
            if (!InfoField(Line, "cp").empty()) Score = InfoField(Line, "cp");
        return Score.empty() ? INT32_MIN : std::stoi(Score);
    };
    TSession Full;
    const int32_t FullScore = LastScore(Full.Search(Position + "go depth 1"));
    TSession Weakest;
    Weakest.Run("setoption name Skill Level value 0");
    const TStrength Strength = Weakest.Engine.ThreadPool().Strength();
    const int32_t Score = LastScore(Weakest.Search(Position + "go depth 1"));
    ASSERT_NE(FullScore, INT32_MIN);
    EXPECT_GE(Score, FullScore - 2 * Strength.NoiseAmplitude() - Strength.PickMargin());
}
