// The built engine as a GUI sees it: a child process talking over pipes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "build_info.h"
#include "frontend/uci_test_support.h"
#include "platform/platform.h"
#include "search/strength.h"
#include "tablebase/syzygy.h"

extern char** environ;

namespace {

struct TProcessResult {
    std::string Output;
    bool Exited = false; // on its own within the time limit
    int ExitCode = -1;
};

// How long a run may take before the engine counts as hung: far beyond any normal run, so a busy
// machine does not fail the tests; speed is measured by the benchmarks, not here.
constexpr int LivenessMs = 60000 * TestSlowdown;

// Starts the engine with AArguments, writes AInput to its standard input and closes that input
// unless AKeepInputOpen. Collects standard output until the process ends (or, with
// ACloseOutput, closes it unread at once); a process still alive after ATimeoutMs is killed and
// reported as not exited.
TProcessResult RunEngineProcess(const std::vector<std::string>& AArguments,
    const std::string& AInput, bool AKeepInputOpen, int ATimeoutMs, bool ACloseOutput = false) {
    // An engine that died early must fail the test, not kill the test program through our
    // write to its input.
    signal(SIGPIPE, SIG_IGN);
    TProcessResult Result;
    int In[2];
    int Out[2];
    if (pipe2(In, O_CLOEXEC) != 0 || pipe2(Out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return Result;
    }
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, In[0], 0);
    posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
    std::vector<std::string> Words = {KESTRUNE_BINARY};
    Words.insert(Words.end(), AArguments.begin(), AArguments.end());
    std::vector<char*> Argv;
    for (std::string& Word : Words) Argv.push_back(Word.data());
    Argv.push_back(nullptr);

    auto Start = std::chrono::steady_clock::now();
    pid_t Child = 0;
    int Spawned = posix_spawn(&Child, KESTRUNE_BINARY, &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    close(In[0]);
    close(Out[1]);
    if (ACloseOutput) {
        close(Out[0]);
        Out[0] = -1;
    }
    if (Spawned != 0) {
        ADD_FAILURE() << "cannot start " << KESTRUNE_BINARY;
        close(In[1]);
        if (Out[0] >= 0) close(Out[0]);
        return Result;
    }

    // The input is small enough for the pipe buffer.
    EXPECT_EQ(write(In[1], AInput.data(), AInput.size()), static_cast<ssize_t>(AInput.size()));
    if (!AKeepInputOpen) close(In[1]);

    auto Deadline = Start + std::chrono::milliseconds(ATimeoutMs);
    auto Left = [&Deadline] {
        auto Ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            Deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<int64_t>(0, Ms.count()));
    };
    char Buffer[4096];
    while (Out[0] >= 0) {
        pollfd Wait {Out[0], POLLIN, 0};
        if (poll(&Wait, 1, Left()) <= 0) break;
        ssize_t Count = read(Out[0], Buffer, sizeof(Buffer));
        if (Count <= 0) break;
        Result.Output.append(Buffer, static_cast<size_t>(Count));
    }
    int Status = 0;
    while (waitpid(Child, &Status, WNOHANG) == 0) {
        if (Left() == 0) {
            kill(Child, SIGKILL);
            waitpid(Child, &Status, 0);
            break;
        }
        usleep(1000);
    }
    const int64_t Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - Start)
                                .count();
    if (WIFEXITED(Status) && Elapsed < ATimeoutMs) {
        Result.Exited = true;
        Result.ExitCode = WEXITSTATUS(Status);
    }
    if (AKeepInputOpen) close(In[1]);
    if (Out[0] >= 0) close(Out[0]);
    return Result;
}

// The tablebase options, announced only in a build with Fathom.
std::string TablebaseOptionText() {
    std::string Text;
    for (const std::string& Line : TablebaseOptionLines()) Text += Line + "\n";
    return Text;
}

const std::string UciReply = "Kestrune, a chess engine written in Vantara\n"
                             "id name Kestrune " KESTRUNE_VERSION "\n"
                             "id author Tavemor\n"
                             "option name Hash type spin default 256 min 2 max "
    + std::to_string(PhysicalMemoryBytes() >> 21)
    + "\n"
      "option name Hash Buckets type combo default 4 var 1 var 2 var 4 var 8\n"
      "option name Clear Hash type button\n"
      "option name UCI_Chess960 type check default false\n"
      "option name UCI_ShowCurrLine type check default false\n"
      "option name UCI_ShowRefutations type check default false\n"
      "option name Ponder type check default false\n"
      "option name Threads type spin default 1 min 1 max "
    + std::to_string(ProcessorCount())
    + "\n"
      "option name MultiPV type spin default 1 min 1 max 256\n"
      "option name Move Overhead type spin default 10 min 0 max 5000\n"
      "option name UCI_ShowWDL type check default false\n"
      "option name UCI_LimitStrength type check default false\n"
      "option name UCI_Elo type spin default 1320 min 1320 max "
    + std::to_string(TStrengthSettings::MaxElo())
    + "\n"
      "option name Skill Level type spin default 20 min 0 max 20\n"
    + TablebaseOptionText() + "uciok\n";

} // namespace

TEST(EngineProcessTest, AnswersUciAndIsReadyThenQuits) {
    // The GUI keeps the pipe open: only "quit" may end the engine here.
    TProcessResult Run = RunEngineProcess({}, "uci\r\nisready\nquit\n", true, LivenessMs);
    ASSERT_TRUE(Run.Exited) << Run.Output;
    EXPECT_EQ(Run.ExitCode, 0);
    EXPECT_EQ(Run.Output, UciReply + "readyok\n");
}

TEST(EngineProcessTest, EndOfInputEndsTheEngine) {
    struct TCase {
        const char* Input;
        std::string Output;
    };
    const TCase Cases[] = {
        {"uci\nisready\n", UciReply + "readyok\n"},
        {"isready", "Kestrune, a chess engine written in Vantara\nreadyok\n"},
        {"", "Kestrune, a chess engine written in Vantara\n"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Input);
        TProcessResult Run = RunEngineProcess({}, Case.Input, false, LivenessMs);
        ASSERT_TRUE(Run.Exited) << "still running: the loop does not see the end";
        EXPECT_EQ(Run.ExitCode, 0);
        EXPECT_EQ(Run.Output, Case.Output);
    }
}

TEST(EngineProcessTest, HelpAndVersionAnswerWithoutStartingTheProtocol) {
    struct TCase {
        std::vector<std::string> Arguments;
        std::string Starts; // what the output begins with
        std::vector<std::string> Mentions; // and what else it holds
    };
    const TCase Cases[] = {
        {{"--version"}, "Kestrune " KESTRUNE_VERSION "\n", {}},
        {{"--help"}, "Kestrune " KESTRUNE_VERSION ", a UCI chess engine",
            {"kestrune bench", "Hash ", "Threads ", "OwnBook ", "XDG_DATA_HOME",
                KESTRUNE_DATA_DIR}},
        {{"-h"}, "Kestrune " KESTRUNE_VERSION ", a UCI chess engine", {"Usage:"}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Arguments.front());
        // Nothing is written (the engine may be gone before a write) and the input stays open:
        // an engine that started its command loop would wait on it and never exit.
        TProcessResult Run = RunEngineProcess(Case.Arguments, "", true, LivenessMs);
        ASSERT_TRUE(Run.Exited) << Run.Output;
        EXPECT_EQ(Run.ExitCode, 0);
        EXPECT_EQ(Run.Output.rfind(Case.Starts, 0), 0u) << Run.Output;
        for (const std::string& Text : Case.Mentions)
            EXPECT_NE(Run.Output.find(Text), std::string::npos) << Text;
        EXPECT_EQ(Run.Output.find("written in Vantara"), std::string::npos);
    }
}

TEST(EngineProcessTest, OtherArgumentsStillRunTheCommandLoop) {
    // GUIs and adapters pass arguments of their own; the engine talks UCI all the same.
    for (const std::vector<std::string>& Arguments :
        {std::vector<std::string> {"--help", "extra"}, {"-xboard"}, {"--uci", "--debug"}}) {
        SCOPED_TRACE(Arguments.front());
        TProcessResult Run = RunEngineProcess(Arguments, "uci\nisready\n", false, LivenessMs);
        ASSERT_TRUE(Run.Exited);
        EXPECT_EQ(Run.ExitCode, 0);
        EXPECT_EQ(Run.Output, UciReply + "readyok\n");
    }
}

TEST(EngineProcessTest, AVanishedReaderDoesNotKillTheEngine) {
    // The GUI closed its end of our output: writes fail, and the engine must still read its
    // commands and leave normally instead of dying on the broken pipe.
    TProcessResult Run
        = RunEngineProcess({}, "uci\nisready\nquit\n", true, LivenessMs, true);
    ASSERT_TRUE(Run.Exited);
    EXPECT_EQ(Run.ExitCode, 0);
}

TEST(EngineProcessTest, ABenchThatCannotStartEndsWithItsErrorAndAFailureCode) {
    TProcessResult Run = RunEngineProcess({"bench", "100000000"}, "", false, LivenessMs);
    ASSERT_TRUE(Run.Exited) << Run.Output;
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_EQ(Run.Output,
        "Kestrune, a chess engine written in Vantara\n"
        "info string error processing command \"bench 100000000\": cannot allocate a hash table "
        "of 100000000 MB\n");
}
