/*
 * Drives the UCI front end through its command loop, its line reader and its command-line entry,
 * using the scripted input, recording engine and captured output from the support header. RunLoop
 * feeds chunks through Execute, checks and strips the banner, and collects what the loop wrote,
 * recorded and left unread. The tests cover cutting reads into lines, quit, cutting tokens at
 * spaces, reporting failed commands, the uci option list, setting up the hash table, the
 * generation count, concurrent writes, very long lines, parsing bench arguments, and the choice
 * between bench and the loop at start-up.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "build_info.h"
#include "frontend/uci.h"
#include "frontend/uci_test_support.h"
#include "platform/platform.h"
#include "search/strength.h"
#include "tablebase/syzygy.h"

namespace {

// Every TUCI writes this line on construction, before it reads any input, even when it is
// destroyed at once.
const std::string Banner = "Kestrune, a chess engine written in Vantara";

// Runs the command loop over the chunks and returns the lines written after the banner.
struct TLoopRun {
    std::vector<std::string> Output;
    // The last non-empty line the loop handled, as the engine kept it. It is trimmed of blanks and
    // low control characters, keeps its letter case, and is kept even when the command is unknown.
    std::string LastCommand;
    bool Terminated;
    std::vector<TRecordingUCI::TCall> Calls;
    // Chunks the input never handed out; only quit leaves any, because the loop otherwise reads to
    // the end.
    size_t ChunksLeft;
};

TLoopRun RunLoop(const std::vector<std::string>& AChunks) {
    TCapturedOutput Output;
    TRecordingUCI Engine(Output.Handle());
    TScriptedInput Input(AChunks);
    Engine.Execute(Input);
    std::vector<std::string> Lines = Output.Lines();
    // Non-fatal, so that a run with no banner still has its other fields compared.
    EXPECT_FALSE(Lines.empty());
    if (!Lines.empty()) {
        EXPECT_EQ(Lines.front(), Banner);
        Lines.erase(Lines.begin());
    }
    return {Lines, Engine.LastCommand(), Engine.Terminated(), Engine.Calls, Input.ChunksLeft()};
}

using TLines = std::vector<std::string>;

} // namespace

TEST(UciLoopTest, BannerIsTheFirstLineEvenWithoutInput) {
    TCapturedOutput Output;
    { TUCI Engine(Output.Handle()); }
    EXPECT_EQ(Output.Lines(), TLines {Banner});
}

TEST(UciLoopTest, ReadsAreCutIntoLinesWhateverTheirBoundaries) {
    // A chunk equal to this string makes that read return -1 instead of data.
    const std::string R = TScriptedInput::ReadFailure;
    struct TCase {
        const char* Name;
        std::vector<std::string> Chunks;
        TLines Expected;
        std::string LastCommand;
    };
    // Expectations worth noting: a CR ending one read and an LF starting the next form a single
    // line end. Leading bytes up to space are stripped, but a trailing 0x7F and bytes above 127
    // stay, so those lines match no command. LastCommand keeps the original letter case.
    const TCase Cases[] = {
        {"two commands in one read", {"isready\nucinewgame\n"}, {"readyok", "info string New Game"},
            "ucinewgame"},
        {"command split across reads", {"isr", "ead", "y\n"}, {"readyok"}, "isready"},
        {"lines and line ends in one read", {"isready\nucin", "ewgame\nisready\n"},
            {"readyok", "info string New Game", "readyok"}, "isready"},
        {"CR LF and LF alike", {"isready\r\nucinewgame\nisready\r\n"},
            {"readyok", "info string New Game", "readyok"}, "isready"},
        {"CR and LF in different reads", {"ucinewgame\r", "\nisready\r", "\n"},
            {"info string New Game", "readyok"}, "isready"},
        {"blanks and tabs around a command", {" \t isready \t \r\n"}, {"readyok"}, "isready"},
        {"control characters around a command", {"\x01\x1fisready\x7f\n"}, {}, "isready\x7f"},
        {"empty lines leave the last command", {"isready\n", "\n", " \t \r\n", "\r\n\n"},
            {"readyok"}, "isready"},
        {"letter case is ignored", {"ISREADY\nUciNewGame\n"}, {"readyok", "info string New Game"},
            "UciNewGame"},
        {"bytes above 127 are not blanks", {"\xA0isready\n", "isready\xC3\xA9\n"}, {},
            "isready\xC3\xA9"},
        {"unknown lines are ignored", {"hello\nisready now\nuci x\n"}, {}, "uci x"},
        {"last line without line end", {"ucinewgame\nisready"}, {"info string New Game", "readyok"},
            "isready"},
        {"failed reads are retried", {R, "isre", R, "ady\n"}, {"readyok"}, "isready"},
        {"no input at all", {}, {}, ""},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TLoopRun Run = RunLoop(Case.Chunks);
        EXPECT_EQ(Run.Output, Case.Expected);
        EXPECT_EQ(Run.LastCommand, Case.LastCommand);
        EXPECT_TRUE(Run.Terminated);
        // Every chunk must be consumed, so the loop reads to the end of the input rather than
        // stopping at the last line end.
        EXPECT_EQ(Run.ChunksLeft, 0u);
    }
}

TEST(UciLoopTest, QuitEndsTheLoopAndLeavesTheRestUnhandled) {
    struct TCase {
        std::vector<std::string> Chunks;
        TLines Expected;
        size_t ChunksLeft;
    };
    // After quit, the rest of that read is dropped and later chunks are never read. The first case
    // leaves one chunk and the third, where quit is split across reads, leaves two. "quit me" is
    // not quit, so the loop goes on to answer isready.
    const TCase Cases[] = {
        {{"isready\nquit\nisready\n", "isready\n"}, {"readyok"}, 1},
        {{" QUIT \r\nisready\n"}, {}, 0},
        {{"isready\nQu", "it\n", "isready\n", "isready\n"}, {"readyok"}, 2},
        {{"quit me\nisready\n"}, {"readyok"}, 0},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Chunks.front());
        TLoopRun Run = RunLoop(Case.Chunks);
        EXPECT_EQ(Run.Output, Case.Expected);
        EXPECT_TRUE(Run.Terminated);
        EXPECT_EQ(Run.ChunksLeft, Case.ChunksLeft);
    }
}

TEST(UciLoopTest, ParameterCommandsGetTheirTokensCutAtSpacesOnly) {
    using TCall = TRecordingUCI::TCall;
    struct TCase {
        std::string Line;
        std::vector<TCall> Calls;
    };
    // Only the space separates tokens. Leading and trailing blanks are trimmed, and an inner
    // double space yields an empty token, as in "GO  depth 5". A tab after "go" makes the first
    // word unknown, so nothing is recorded. Bench records parsed numbers, not tokens: the empty
    // token in "bench  8 2" falls back to 16 MB and takes 8 as the thread count.
    const TCase Cases[] = {
        {"go depth 5", {{"go", {"go", "depth", "5"}}}},
        {"  GO  depth 5\t", {{"go", {"GO", "", "depth", "5"}}}},
        {"go", {{"go", {"go"}}}},
        {"go\tdepth 5", {}},
        {"goes 5", {}},
        {"Position startpos moves e2e4 e7e5",
            {{"position", {"Position", "startpos", "moves", "e2e4", "e7e5"}}}},
        {"setoption name Move Overhead value 30",
            {{"setoption", {"setoption", "name", "Move", "Overhead", "value", "30"}}}},
        {"bench", {{"bench", {"16", "1"}}}},
        {"BENCH 32", {{"bench", {"32", "1"}}}},
        {"bench 64 2", {{"bench", {"64", "2"}}}},
        {"bench x 3", {{"bench", {"16", "3"}}}},
        {"bench  8 2", {{"bench", {"16", "8"}}}},
        {"benchmark 8", {}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Line);
        TLoopRun Run = RunLoop({Case.Line + "\n"});
        EXPECT_EQ(Run.Calls, Case.Calls);
        // Parameter commands on the recording engine write nothing, so any output here would come
        // from the loop itself.
        EXPECT_TRUE(Run.Output.empty());
    }
}

TEST(UciLoopTest, AFailingCommandIsReportedAndTheLoopGoesOn) {
    // The first command fails with a standard exception and the second with a thrown int. The
    // isready after them shows the loop keeps going.
    TLoopRun Run = RunLoop({"  go throw 5 \r\nposition throw-other\nisready\n"});
    // The error line quotes the command trimmed of blanks and CR. A std::exception contributes its
    // message; anything else gives "unknown error".
    EXPECT_EQ(Run.Output,
        (TLines {"info string error processing command \"go throw 5\": boom",
            "info string error processing command \"position throw-other\": "
            "unknown error",
            "readyok"}));
    // Both failing handlers were still called; the failure comes after the call is recorded.
    EXPECT_EQ(Run.Calls.size(), 2u);
}

// The announced defaults and ranges are checked exactly, in order, for each way of writing "uci".
TEST(UciLoopTest, UciReplyListsEveryOptionInOrder) {
    TLines Expected = {
        "id name Kestrune " KESTRUNE_VERSION,
        "id author Tavemor",
        "option name Hash type spin default 256 min 2 max "
            + std::to_string(PhysicalMemoryBytes() >> 21),
        "option name Hash Buckets type combo default 4 var 1 var 2 var 4 var 8",
        "option name Clear Hash type button",
        "option name UCI_Chess960 type check default false",
        "option name UCI_ShowCurrLine type check default false",
        "option name UCI_ShowRefutations type check default false",
        "option name Ponder type check default false",
        "option name Threads type spin default 1 min 1 max " + std::to_string(ProcessorCount()),
        "option name MultiPV type spin default 1 min 1 max 256",
        "option name Move Overhead type spin default 10 min 0 max 5000",
        "option name UCI_ShowWDL type check default false",
        "option name UCI_LimitStrength type check default false",
        "option name UCI_Elo type spin default 1320 min 1320 max "
            + std::to_string(TStrengthSettings::MaxElo()),
        "option name Skill Level type spin default 20 min 0 max 20",
    };
    // The tablebase options, announced only in a build with Fathom.
    for (const std::string& Option : TablebaseOptionLines()) Expected.push_back(Option);
    Expected.push_back("uciok");
    for (const char* Line : {"uci\n", "UCI\r\n", " uCi\n"}) {
        SCOPED_TRACE(Line);
        EXPECT_EQ(RunLoop({Line}).Output, Expected);
    }
    // A word after uci makes the line unknown, so it gets no reply at all.
    EXPECT_TRUE(RunLoop({"uci now\n"}).Output.empty());
}

// The table starts small; a GUI asking for the options gets the defaults the reply announces,
// and a new game empties the table again.
TEST(UciLoopTest, UciReplyAndNewGameSetUpTheSharedTable) {
    TCapturedOutput Output;
    TUCI Engine(Output.Handle());
    THashTable& Table = Engine.ThreadPool().HashTable();
    // The table starts at 4 MB, smaller than the 256 MB default that the uci reply announces.
    EXPECT_EQ(Table.GetSize(), 4u);
    // Changing the bucket count and storing an entry make it visible that uci resets the table
    // rather than merely resizing it.
    Table.SetBuckets(2);
    Table.Store(0x123456789ABCDEF0ull, 0, 10, 0, 5, hfExact);
    ASSERT_EQ(Table.GetCount(), 1);

    Engine.HandleLine("uci");
    EXPECT_EQ(Table.GetSize(), 256u);
    EXPECT_EQ(Table.GetBuckets(), 4);
    EXPECT_EQ(Table.GetCount(), 0);

    Table.Store(0x123456789ABCDEF0ull, 0, 10, 0, 5, hfExact);
    ASSERT_EQ(Table.GetCount(), 1);
    // A new game empties the table but keeps the size that uci set.
    Engine.HandleLine("ucinewgame");
    EXPECT_EQ(Table.GetCount(), 0);
    EXPECT_EQ(Table.GetSize(), 256u);
}

TEST(UciLoopTest, StopMovesThePoolToANewGeneration) {
    TCapturedOutput Output;
    TUCI Engine(Output.Handle());
    uint32_t Before = Engine.ThreadPool().Generation();
    TScriptedInput Input({"stop\nponderhit\nSTOP\n"});
    Engine.Execute(Input);
    // Three commands advance the generation by two: each stop does, in either letter case, and
    // ponderhit does not.
    EXPECT_EQ(Engine.ThreadPool().Generation(), Before + 2);
    EXPECT_EQ(Output.Lines(), TLines {Banner});
}

TEST(UciLoopTest, LinesFromSeveralThreadsNeverMix) {
    // The search threads and the command loop write at the same time without a lock; each line
    // must still arrive whole.
    TCapturedOutput Output;
    TUCI Engine(Output.Handle());
    constexpr int LinesPerThread = 2000;
    auto Writer = [&Engine](char AFill) {
        // Each 300-character line is long enough that a write split between the two threads would
        // show up as mixed letters.
        for (int I = 0; I < LinesPerThread; ++I) Engine.SendCommand(std::string(300, AFill));
    };
    std::thread First(Writer, 'a');
    std::thread Second(Writer, 'b');
    First.join();
    Second.join();
    TLines Lines = Output.Lines();
    // Banner plus exactly 4000 lines: none lost, none cut in two.
    ASSERT_EQ(Lines.size(), 1u + 2 * LinesPerThread);
    for (size_t I = 1; I < Lines.size(); ++I) {
        const std::string& Line = Lines[I];
        // A line that is not made entirely of one letter means two writes interleaved within it.
        ASSERT_TRUE(Line == std::string(300, 'a') || Line == std::string(300, 'b')) << Line;
    }
}

TEST(LineReaderTest, LongLinesCostMemoryOnlyWhileIncomplete) {
    // A line of megabytes arriving in small reads: assembled whole, in time linear in its
    // length, and its memory handed back once it is done.
    constexpr size_t LineLength = 8u << 20;
    constexpr size_t Chunk = 8192;
    const std::string Block(Chunk, 'x');
    TLineReader Reader;
    std::vector<size_t> Seen;
    auto OnLine = [&Seen](std::string_view ALine) {
        Seen.push_back(ALine.size());
        return true;
    };
    size_t MaxCapacity = 0;
    for (size_t Sent = 0; Sent < LineLength; Sent += Chunk) {
        Reader.Feed(Block.data(), Block.size(), OnLine);
        MaxCapacity = std::max(MaxCapacity, Reader.PendingCapacity());
    }
    EXPECT_TRUE(Seen.empty());
    // Pending memory must stay within twice the line plus one read while the line is incomplete.
    EXPECT_LE(MaxCapacity, 2 * LineLength + Chunk);
    // These 6 bytes complete the line, with CR removed, and leave "isre" as 4 pending bytes.
    Reader.Feed("\r\nisre", 6, OnLine);
    EXPECT_EQ(Seen, (std::vector<size_t> {LineLength}));
    EXPECT_EQ(Reader.PendingSize(), 4u);
    // Once the long line is handed over, the pending buffer shrinks to at most 64 KiB.
    EXPECT_LE(Reader.PendingCapacity(), 64u * 1024);
}

TEST(LineReaderTest, StoppingDropsTheRestOfTheRead) {
    TLineReader Reader;
    std::vector<std::string> Seen;
    std::string Data = "one\ntwo\nthree\nfour";
    Reader.Feed(Data.data(), Data.size(), [&Seen](std::string_view ALine) {
        Seen.emplace_back(ALine);
        // Returning false after "two" stops the feed: "three" and the unterminated "four" are
        // discarded, not kept as pending text.
        return ALine != "two";
    });
    EXPECT_EQ(Seen, (std::vector<std::string> {"one", "two"}));
    EXPECT_EQ(Reader.PendingSize(), 0u);
    EXPECT_EQ(Reader.TakePending(), "");
}

TEST(UciLoopTest, AHugeLineIsHandledInTimeLinearInItsLength) {
    // 32 MB without a line end in 8 KB reads (about 0.2 s): rescanning or re-splitting the
    // pending text on every read would take hours (4,096 reads, each over up to 32 MB), so the
    // limit is a generous one that only such a fault can reach, not a speed goal.
    constexpr size_t LineLength = 32u << 20;
    // The line must arrive as exactly two tokens: "go" and the whole run of x, checked by length
    // below.
    std::vector<std::string> Chunks = {"go "};
    Chunks.push_back(std::string(LineLength, 'x'));
    Chunks.push_back("\nisready\n");
    auto Start = std::chrono::steady_clock::now();
    TLoopRun Run = RunLoop(Chunks);
    auto Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    ASSERT_EQ(Run.Calls.size(), 1u);
    ASSERT_EQ(Run.Calls[0].Tokens.size(), 2u);
    EXPECT_EQ(Run.Calls[0].Tokens[1].size(), LineLength);
    EXPECT_EQ(Run.Output, TLines {"readyok"});
    // The limit grows with TestSlowdown so that sanitizer builds can meet it.
    EXPECT_LT(Seconds, 120.0 * TestSlowdown);
}

TEST(UciTextTest, BenchArgumentsFallBackToSixteenMegabytesAndOneThread) {
    struct TCase {
        TTokens Tokens;
        int32_t HashMB;
        int32_t Threads;
    };
    // Text that is not a plain number ("12MB", "two", "") falls back to the default, while numbers
    // are passed on unclamped, so -5 and 0 come through. 4294967312 lies beyond int32 and gives
    // 16. Tokens after the thread count are ignored.
    const TCase Cases[] = {
        {{"bench"}, 16, 1},
        {{"bench", "128"}, 128, 1},
        {{"bench", "128", "4"}, 128, 4},
        {{"bench", "", "4"}, 16, 4},
        {{"bench", "12MB", "two"}, 16, 1},
        {{"bench", "-5", "0"}, -5, 0},
        {{"bench", "4294967312", "1"}, 16, 1},
        {{"bench", "32", "2", "extra"}, 32, 2},
    };
    for (const TCase& Case : Cases) {
        TUCI::TBenchArguments Arguments = TUCI::BenchArguments(Case.Tokens, 1);
        EXPECT_EQ(Arguments.HashMB, Case.HashMB) << ::testing::PrintToString(Case.Tokens);
        EXPECT_EQ(Arguments.Threads, Case.Threads) << ::testing::PrintToString(Case.Tokens);
    }
}

TEST(UciLoopTest, CommandLineChoosesBetweenBenchAndTheLoop) {
    using TCall = TRecordingUCI::TCall;
    struct TCase {
        std::vector<std::string> Arguments;
        std::vector<TCall> Calls;
        TLines Output;
    };
    // Only a first argument equal to "bench", in any letter case, runs the benchmark, with the
    // same fallbacks as BenchArguments. Any other argument, "benchmark" included, enters the loop,
    // which answers the scripted isready.
    const TCase Cases[] = {
        {{}, {}, {"readyok"}},
        {{"bench"}, {{"bench", {"16", "1"}}}, {}},
        {{"Bench", "64"}, {{"bench", {"64", "1"}}}, {}},
        {{"BENCH", "64", "3"}, {{"bench", {"64", "3"}}}, {}},
        {{"bench", "big", "many"}, {{"bench", {"16", "1"}}}, {}},
        {{"benchmark", "64"}, {}, {"readyok"}},
        {{"uci"}, {}, {"readyok"}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(::testing::PrintToString(Case.Arguments));
        // The program name fills argv[0], so the test arguments start at argv[1] as on a real
        // command line.
        std::vector<std::string> Words = {"kestrune"};
        Words.insert(Words.end(), Case.Arguments.begin(), Case.Arguments.end());
        std::vector<char*> Argv;
        for (std::string& Word : Words) Argv.push_back(Word.data());
        // A null entry ends argv, as the C convention requires.
        Argv.push_back(nullptr);

        TCapturedOutput Output;
        TRecordingUCI Engine(Output.Handle());
        TScriptedInput Input({"isready\n"});
        // Both the benchmark and a finished loop make RunCommandLine return 0.
        EXPECT_EQ(RunCommandLine(Engine, static_cast<int>(Words.size()), Argv.data(), Input), 0);
        EXPECT_EQ(Engine.Calls, Case.Calls);
        TLines Lines = Output.Lines();
        ASSERT_FALSE(Lines.empty());
        EXPECT_EQ(Lines.front(), Banner);
        EXPECT_EQ(TLines(Lines.begin() + 1, Lines.end()), Case.Output);
        // The benchmark must not touch the input a GUI or script may still be writing.
        EXPECT_EQ(Input.Reads() == 0, !Case.Calls.empty());
    }
}
