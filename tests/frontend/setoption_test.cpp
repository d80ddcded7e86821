// "setoption": each option's confirmation line and the setting it leaves behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/uci_test_support.h"
#include "platform/platform.h"

namespace {

using TLines = std::vector<std::string>;

// The settings a setoption line can change, read back from the engine.
struct TSettings {
    // SettingsOf fills these fields by brace initialisation in this exact order, so a new setting
    // must go in the same position here and in that list.
    uint32_t MoveOverhead;
    uint64_t HashMB;
    int Buckets;
    int Threads;
    int32_t PVCount;
    bool Chess960;
    bool ShowCurrentLine;
    bool ShowRefutations;
    bool ShowWDL;
    bool OwnBook;
    // Held as a fraction: the reply "20%" is 0.2 here, and "200%" is 2.0.
    double Randomness;
    bool InMemory;

    // The defaulted comparison checks every field, Randomness by exact double equality. A line
    // that changes any setting other than the one its case names therefore fails the final check.
    bool operator==(const TSettings&) const = default;
};

// Reads back each setting a setoption line can change, from the thread pool, its options, its hash
// table and its opening book. HashMB takes whatever GetSize reports, and the cases compare it with
// megabyte figures.
TSettings SettingsOf(TUCI& AEngine) {
    TThreadPool& Pool = AEngine.ThreadPool();
    return {Pool.Options().MoveOverhead, Pool.HashTable().GetSize(),
        Pool.HashTable().GetBuckets(), Pool.Count(), Pool.pvCount(), Pool.Chess960(),
        Pool.ShowCurrentLine(), Pool.ShowRefutations(), Pool.Options().ShowWDL, Pool.OwnBook(),
        Pool.OpeningBook().Randomness(), Pool.OpeningBook().InMemory()};
}

} // namespace

// Each case starts from a fresh session's settings and applies its Change to get the expected
// ones. A null Change means the line must leave every setting as it was, even when it replies. For
// example, "Move Overhead value soon" reports 10 ms, which is the start-up value, and "Hash
// Buckets value 3" reports 4 without changing the bucket count.
TEST(SetOptionTest, EachOptionConfirmsTheValueItKept) {
    // Threads are capped at this count: "Threads value 1000" expects it both in the reply and in
    // the stored setting.
    const int Processors = ProcessorCount();
    struct TCase {
        std::string Line;
        TLines Reply;
        std::function<void(TSettings&)> Change; // from the start-up settings
    };
    // Numbers out of range are clamped, not rejected: a Move Overhead of 9999 gives 5000, -5 gives
    // 0, and a MultiPV of 300 gives 255. A Hash of 0, 1 or -3 gives 2 MB, and 100 rounds down to
    // 64. Unparsable text replies with a value and keeps the setting as it was.
    const TCase Cases[] = {
        {"setoption name Move Overhead value 100", {"info string Move overhead set to 100 ms"},
            [](TSettings& S) { S.MoveOverhead = 100; }},
        {"setoption name Move Overhead value 9999", {"info string Move overhead set to 5000 ms"},
            [](TSettings& S) { S.MoveOverhead = 5000; }},
        {"setoption name Move Overhead value -5", {"info string Move overhead set to 0 ms"},
            [](TSettings& S) { S.MoveOverhead = 0; }},
        {"setoption name Move Overhead value soon", {"info string Move overhead set to 10 ms"},
            nullptr},
        // The table holds a power of two of slots: the size rounds down.
        {"setoption name Hash value 100", {"info string Hash Table set to 64 MB"},
            [](TSettings& S) { S.HashMB = 64; }},
        {"setoption name Hash value 0", {"info string Hash Table set to 2 MB"},
            [](TSettings& S) { S.HashMB = 2; }},
        {"setoption name Hash value 1", {"info string Hash Table set to 2 MB"},
            [](TSettings& S) { S.HashMB = 2; }},
        {"setoption name Hash value -3", {"info string Hash Table set to 2 MB"},
            [](TSettings& S) { S.HashMB = 2; }},
        {"setoption name Hash Buckets value 8", {"info string Hash Buckets set to 8"},
            [](TSettings& S) { S.Buckets = 8; }},
        {"setoption name Hash Buckets value 3", {"info string Hash Buckets set to 4"}, nullptr},
        {"setoption name Threads value 1000",
            {"info string Number of threads set to " + std::to_string(Processors)},
            [Processors](TSettings& S) { S.Threads = Processors; }},
        {"setoption name Threads value 0", {"info string Number of threads set to 1"}, nullptr},
        {"setoption name MultiPV value 300", {"info string Number of multi-pv lines set to 255"},
            [](TSettings& S) { S.PVCount = 255; }},
        {"setoption name MultiPV value 0", {"info string Number of multi-pv lines set to 1"},
            nullptr},
        {"setoption name MultiPV value 3", {"info string Number of multi-pv lines set to 3"},
            [](TSettings& S) { S.PVCount = 3; }},
        {"setoption name UCI_Chess960 value true", {"info string Chess960 game is set to True"},
            [](TSettings& S) { S.Chess960 = true; }},
        {"setoption name UCI_Chess960 value 1", {"info string Chess960 game is set to True"},
            [](TSettings& S) { S.Chess960 = true; }},
        {"setoption name UCI_Chess960 value yes", {"info string Chess960 game is set to False"},
            nullptr},
        {"setoption name UCI_ShowCurrLine value TRUE",
            {"info string Show current line of thinking is set to True"},
            [](TSettings& S) { S.ShowCurrentLine = true; }},
        {"setoption name UCI_ShowRefutations value true",
            {"info string Show refutations is set to True"},
            [](TSettings& S) { S.ShowRefutations = true; }},
        {"setoption name UCI_ShowWDL value true",
            {"info string Show win/draw/loss chances is set to True"},
            [](TSettings& S) { S.ShowWDL = true; }},
        {"setoption name UCI_ShowWDL", {}, nullptr},
        {"setoption name OwnBook value true", {"info string Use own opening book set to True"},
            [](TSettings& S) { S.OwnBook = true; }},
        {"setoption name Opening Book Randomness value 20",
            {"info string Opening book randomness set to 20%"},
            [](TSettings& S) { S.Randomness = 0.2; }},
        {"setoption name Opening Book Randomness value abc",
            {"info string Opening book randomness set to 50%"}, nullptr},
        {"setoption name Opening Book Randomness value 250",
            {"info string Opening book randomness set to 200%"},
            [](TSettings& S) { S.Randomness = 2.0; }},
        {"setoption name In-Memory Opening Book value false",
            {"info string Opening book loaded into memory is False"},
            [](TSettings& S) { S.InMemory = false; }},
        // Options without an effect here, unknown names and missing values: no reply at all.
        {"setoption name Ponder value true", {}, nullptr},
        {"setoption name Contempt value 20", {}, nullptr},
        {"setoption name Hash", {}, nullptr},
        {"setoption name Hash value", {}, nullptr},
        {"setoption name Move Overhead value", {}, nullptr},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Line);
        // A new session per case keeps one case's setting from leaking into the start-up baseline
        // of the next.
        TSession Session;
        TSettings Expected = SettingsOf(Session.Engine);
        // Pins the start-up hash size to InitialHashMB. The Hash cases then show a real change
        // from a known size, and the cases that change nothing check against that same size.
        ASSERT_EQ(Expected.HashMB, uint64_t(TThreadPool::InitialHashMB));
        if (Case.Change) Case.Change(Expected);
        // The whole reply is compared, so an extra or missing line fails just as a wrong value
        // does.
        EXPECT_EQ(Session.Run(Case.Line), Case.Reply);
        EXPECT_EQ(SettingsOf(Session.Engine), Expected);
    }
}

// Text that is neither true nor false leaves the flag as it was, and the reply repeats the kept
// value. "maybe" after "true" still reports True, and after "0" it reports False. The line "0" is
// itself read as false.
TEST(SetOptionTest, ABooleanKeepsItsValueWhenTheTextIsNoBoolean) {
    TSession Session;
    EXPECT_EQ(Session.Run("setoption name UCI_Chess960 value true\n"
                          "setoption name UCI_Chess960 value maybe\n"
                          "setoption name UCI_Chess960 value 0\n"
                          "setoption name UCI_Chess960 value maybe"),
        (TLines {"info string Chess960 game is set to True",
            "info string Chess960 game is set to True", "info string Chess960 game is set to False",
            "info string Chess960 game is set to False"}));
}

TEST(SetOptionTest, AHashTableThatCannotBeHadLeavesTheOldOne) {
    TSession Session;
    // Sets a known 16 MB first, so the kept size can be told apart from the start-up size.
    ASSERT_EQ(Session.Run("setoption name Hash value 16"),
        TLines {"info string Hash Table set to 16 MB"});
    const std::string Line = "setoption name Hash value 100000000";
    // A failed allocation is reported as an error line that quotes the command, not as a
    // confirmation.
    EXPECT_EQ(Session.Run(Line),
        TLines {"info string error processing command \"" + Line
            + "\": cannot allocate a hash table of 100000000 MB"});
    // The size reported afterwards is still that of the 16 MB table.
    EXPECT_EQ(Session.Engine.ThreadPool().HashTable().GetSize(), 16u);
    // The engine goes on with the old table.
    const TLines Search = Session.Search("go depth 2");
    ASSERT_FALSE(Search.empty());
    // BestMoveOf returns "" for any line that does not start with "bestmove ". This check
    // therefore fails both when the last line is not a bestmove and when its move is empty.
    EXPECT_NE(BestMoveOf(Search.back()), "");
}
