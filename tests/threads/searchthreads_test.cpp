// The pool and its search threads through the commands that start, stop and redirect searches:
// every search ends with exactly one bestmove, none hangs, a failing search is reported and the
// next one runs.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "chess/board.h"
#include "frontend/engine_process.h"
#include "platform/platform.h"
#include "search/engine_session.h"
#include "threads/searchthread.h"
#include "threads/threadpool.h"

namespace {

using TClock = std::chrono::steady_clock;

int64_t MillisecondsSince(TClock::time_point AStart) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - AStart).count();
}

// Processor time of this process, in milliseconds.
int64_t ProcessorMilliseconds() {
    rusage Usage {};
    getrusage(RUSAGE_SELF, &Usage);
    return (int64_t(Usage.ru_utime.tv_sec) + Usage.ru_stime.tv_sec) * 1000
        + (Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1000;
}

class SearchThreadsTest : public ::testing::Test {
protected:
    void TearDown() override { TChessBoard Reset(true); }
};

} // namespace

TEST_F(SearchThreadsTest, WaitingBeforeAnySearchReturnsAtOnce) {
    TThreadPool Pool(nullptr);
    const auto Start = TClock::now();
    Pool.WaitForSearch();
    Pool.StopAndWait();
    // Nothing to wait for: only a wait for a search that never comes reaches this limit.
    EXPECT_LT(MillisecondsSince(Start), 30000 * TestSlowdown);
}

TEST_F(SearchThreadsTest, ANewSearchEndsTheOldOneAndRunsItsOwnTime) {
    for (const char* Threads : {"1", "2"}) {
        TSession Session;
        Session.Send(std::string("setoption name Threads value ") + Threads + "\nposition startpos\n");
        const size_t Mark = Session.Mark();
        Session.Send("go movetime 120000\n");
        const auto Second = TClock::now();
        Session.Send("go movetime 400\n");
        Session.Engine.ThreadPool().WaitForSearch();
        const int64_t Elapsed = MillisecondsSince(Second);
        // The first search answered when the second began; the second used its own time and
        // was not cut short by the first one's end, nor did it wait for the first one's time.
        EXPECT_EQ(TSession::Count(Session.Since(Mark), "bestmove"), 2u) << Threads;
        EXPECT_GE(Elapsed, 350) << Threads;
        EXPECT_LT(Elapsed, 60000) << Threads;
    }
}

TEST_F(SearchThreadsTest, StopAndPonderCommandsEachGiveOneBestMove) {
    struct TCase {
        const char* Name;
        const char* Start; // the search, sent at once
        const char* Release; // what ends it, sent after a pause
        bool AnswersBeforeRelease;
    };
    const TCase Cases[] = {
        {"stop during an unlimited search", "go infinite", "stop", false},
        {"ponderhit", "go ponder wtime 1000 btime 1000", "ponderhit", false},
        {"stop while pondering", "go ponder wtime 1000 btime 1000", "stop", false},
        // A node limit ends the pondering search early, yet the answer waits for the GUI.
        {"node limit while pondering", "go ponder nodes 300000", "ponderhit", false},
        {"a depth limit answers without waiting", "go depth 3", "stop", true},
    };
    for (const char* Threads : {"1", "2"})
        for (const TCase& Case : Cases) {
            TSession Session;
            Session.Send(std::string("setoption name Threads value ") + Threads
                + "\nposition startpos moves e2e4\n");
            const size_t Mark = Session.Mark();
            Session.Send(std::string(Case.Start) + "\n");
            EXPECT_EQ(Session.WaitForLine(Mark, "bestmove", 0.3), Case.AnswersBeforeRelease)
                << Case.Name << ", threads " << Threads;
            Session.Send(std::string(Case.Release) + "\n");
            EXPECT_TRUE(Session.WaitForLine(Mark, "bestmove", 60)) << Case.Name;
            Session.Engine.ThreadPool().StopAndWait();
            EXPECT_EQ(TSession::Count(Session.Since(Mark), "bestmove"), 1u)
                << Case.Name << ", threads " << Threads;
        }
}

TEST_F(SearchThreadsTest, APonderhitThatOvertakesTheJobStillCounts) {
    // The ponderhit follows at once, before the threads have taken their jobs: the clock must
    // still apply, so the answer comes within the time.
    for (const char* Threads : {"1", "2"}) {
        TSession Session;
        Session.Send(std::string("setoption name Threads value ") + Threads + "\nposition startpos\n");
        const size_t Mark = Session.Mark();
        Session.Send("go ponder wtime 500 btime 500\nponderhit\n");
        // Without the clock the ponderhit would leave an unlimited search running.
        EXPECT_TRUE(Session.WaitForLine(Mark, "bestmove", 60)) << Threads;
        Session.Send("stop\n");
        Session.Engine.ThreadPool().StopAndWait();
        EXPECT_EQ(TSession::Count(Session.Since(Mark), "bestmove"), 1u);
    }
}

TEST_F(SearchThreadsTest, ThreadsChangeBetweenAndDuringSearches) {
    TSession Session;
    const size_t Mark = Session.Mark();
    Session.Search("setoption name Threads value 2\nposition startpos\ngo depth 6\n");
    Session.Send("setoption name Threads value 1\ngo infinite\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Changing the thread count ends the running search first.
    Session.Send("setoption name Threads value 2\n");
    EXPECT_TRUE(Session.WaitForLine(Mark, "info string Number of threads set to", 60));
    EXPECT_EQ(Session.Engine.ThreadPool().Count(), std::min(2, ProcessorCount()));
    Session.Search("go depth 5\n");
    EXPECT_EQ(TSession::Count(Session.Since(Mark), "bestmove"), 3u);
}

TEST_F(SearchThreadsTest, EndingTheEngineDuringAnUnlimitedSearchIsQuick) {
    const auto Start = TClock::now();
    {
        TSession Session;
        Session.Send("setoption name Threads value 2\nposition startpos\ngo infinite\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A generous limit: only an engine that waits for the unlimited search to end reaches it.
    EXPECT_LT(MillisecondsSince(Start), 60000 * TestSlowdown);
}

TEST_F(SearchThreadsTest, IdleThreadsUseNoProcessorTime) {
    TSession Session;
    Session.Search("setoption name Threads value 2\nposition startpos\ngo depth 9\n");
    // The helpers were told to stop with the bestmove: they reach their next check and go idle
    // by themselves, nobody else stops them.
    TThreadPool& Pool = Session.Engine.ThreadPool();
    const auto Deadline = TClock::now() + std::chrono::seconds(60 * TestSlowdown);
    const auto AllIdle = [&Pool] {
        for (int i = 0; i < Pool.Count(); ++i)
            if (Pool.Thread(i).State() != tsWaiting) return false;
        return true;
    };
    while (!AllIdle() && TClock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(AllIdle());
    const int64_t Before = ProcessorMilliseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LT(ProcessorMilliseconds() - Before, 100);
}

namespace {

// A folder for the crash report, removed afterwards.
struct TReportFolder {
    std::filesystem::path Path;
    TReportFolder() {
        char Template[] = "/tmp/kestrune-crash-XXXXXX";
        Path = mkdtemp(Template);
    }
    ~TReportFolder() { std::filesystem::remove_all(Path); }
    [[nodiscard]] std::string Folder() const { return Path.string() + "/"; }
    [[nodiscard]] std::string Report() const {
        std::ifstream File(Path / "exception.txt", std::ios::binary);
        std::stringstream Text;
        Text << File.rdbuf();
        return Text.str();
    }
};

} // namespace

TEST_F(SearchThreadsTest, AFailingSearchIsReportedAndAnsweredOnce) {
    TReportFolder Folder;
    TSession Session;
    TSearchThread& Master = Session.Engine.ThreadPool().MasterThread();
    Master.SetCrashReportFolder(Folder.Folder());
    Master.Search().SetFailureHook(sfInSearch);
    const TLines Lines = Session.Search("position startpos moves e2e4\ngo depth 30\n");
    ASSERT_GE(Lines.size(), 2u);
    EXPECT_EQ(TSession::Count(Lines, "bestmove"), 1u);
    const std::string& Last = Lines[Lines.size() - 2];
    EXPECT_TRUE(std::regex_match(Last, std::regex("info depth [1-9][0-9]* score cp -?[0-9]+ nodes [0-9]+ nps [0-9]+ "
                                               "hashfull [0-9]+ time [0-9]+ pv [a-h][1-8][a-h][1-8]")))
        << Last;
    EXPECT_EQ(Lines.back().substr(9, 4), InfoField(Last, "pv"));

    const std::string Report = Folder.Report();
    const std::regex Layout(
        "={80}\r\n"
        "\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] Kestrune v2\\.01 - Search Exception\r\n"
        "Class:       EEngineError\r\n"
        "Message:     search failure raised by a test\r\n"
        "Main thread: True\r\n"
        "Ponder:      False\r\n"
        "Root FEN:    rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0\r\n"
        "Current FEN: [^\r\n]+\r\n"
        "Root moves:  20\r\n"
        "PV\\[0\\]:       depth=\\d+ score=-?\\d+ move=[a-h][1-8][a-h][1-8]\r\n"
        "Stack trace:\r\n"
        "(  [0-9A-F]{16}\r\n)+"
        "\r\n\r\n");
    EXPECT_TRUE(std::regex_match(Report, Layout)) << Report;

    // The thread carries on: the next search runs normally.
    const TLines Next = Session.Search("go depth 4\n");
    EXPECT_EQ(TSession::Count(Next, "bestmove"), 1u);
    EXPECT_EQ(Folder.Report(), Report);
}

TEST_F(SearchThreadsTest, AFailureAfterTheAnswerAddsNoSecondAnswer) {
    TReportFolder Folder;
    TSession Session;
    TSearchThread& Master = Session.Engine.ThreadPool().MasterThread();
    // A folder that cannot be written is passed over quietly.
    Master.SetCrashReportFolder(Folder.Folder() + "missing/");
    Master.Search().SetFailureHook(sfAfterBestMove);
    Session.Send("position startpos\ngo depth 4\n");
    Session.Engine.ThreadPool().StopAndWait();
    const size_t Mark = Session.Mark();
    Session.Search("go depth 3\n");
    EXPECT_EQ(TSession::Count(Session.Output.Lines(), "bestmove"), 2u);
    EXPECT_EQ(TSession::Count(Session.Since(Mark), "bestmove"), 1u);
    EXPECT_FALSE(std::filesystem::exists(Folder.Path / "missing"));
}

TEST_F(SearchThreadsTest, QuitDuringATwoThreadSearchEndsTheProcessAtOnce) {
    TEngineProcess Engine(KESTRUNE_BINARY);
    Engine.Send("setoption name Threads value 2");
    Engine.ReadUntil("info string Number of threads set to");
    Engine.Send("go infinite");
    Engine.ReadUntil("info depth");
    Engine.Send("quit");
    // The unlimited search must not hold the process: a hang, not a slow machine, fails here.
    EXPECT_EQ(Engine.Finish(60000 * TestSlowdown), 0);
}
