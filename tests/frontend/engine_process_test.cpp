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

#include "frontend/uci_test_support.h"
#include "platform/platform.h"
#include "tablebase/syzygy.h"

extern char** environ;

namespace {

struct TProcessResult {
    std::string Output;
    bool Exited = false; // on its own within the time limit
    int ExitCode = -1;
    int64_t Milliseconds = 0;
};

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
    Result.Milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - Start)
                              .count();
    if (WIFEXITED(Status) && Result.Milliseconds < ATimeoutMs) {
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
                             "id name Kestrune 2.01\n"
                             "id author Tavemor\n"
                             "option name Hash type spin default 256 min 2 max "
    + std::to_string(PhysicalMemoryBytes() >> 21)
    + "\n"
      "option name Hash Buckets type combo default 4 var 1 var 2 var 4 var 8\n"
      "option name UCI_Chess960 type check default false\n"
      "option name UCI_ShowCurrLine type check default false\n"
      "option name UCI_ShowRefutations type check default false\n"
      "option name Ponder type check default false\n"
      "option name Threads type spin default 1 min 1 max "
    + std::to_string(ProcessorCount())
    + "\n"
      "option name MultiPV type spin default 1 min 1 max 256\n"
      "option name Move Overhead type spin default 10 min 0 max 5000\n"
    + TablebaseOptionText() + "uciok\n";

} // namespace

TEST(EngineProcessTest, AnswersUciAndIsReadyThenQuits) {
    // The GUI keeps the pipe open: only "quit" may end the engine here.
    TProcessResult Run = RunEngineProcess({}, "uci\r\nisready\nquit\n", true, 5000 * TestSlowdown);
    ASSERT_TRUE(Run.Exited) << Run.Output;
    EXPECT_EQ(Run.ExitCode, 0);
    EXPECT_EQ(Run.Output, UciReply + "readyok\n");
}

TEST(EngineProcessTest, EndOfInputEndsTheEnginePromptly) {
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
        TProcessResult Run = RunEngineProcess({}, Case.Input, false, 5000 * TestSlowdown);
        ASSERT_TRUE(Run.Exited) << "still running: the loop does not see the end";
        EXPECT_EQ(Run.ExitCode, 0);
        EXPECT_LT(Run.Milliseconds, 1000 * TestSlowdown);
        EXPECT_EQ(Run.Output, Case.Output);
    }
}

TEST(EngineProcessTest, AVanishedReaderDoesNotKillTheEngine) {
    // The GUI closed its end of our output: writes fail, and the engine must still read its
    // commands and leave normally instead of dying on the broken pipe.
    TProcessResult Run
        = RunEngineProcess({}, "uci\nisready\nquit\n", true, 5000 * TestSlowdown, true);
    ASSERT_TRUE(Run.Exited);
    EXPECT_EQ(Run.ExitCode, 0);
}

TEST(EngineProcessTest, ABenchThatCannotStartEndsWithItsErrorAndAFailureCode) {
    TProcessResult Run = RunEngineProcess({"bench", "100000000"}, "", false, 10000 * TestSlowdown);
    ASSERT_TRUE(Run.Exited) << Run.Output;
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_EQ(Run.Output,
        "Kestrune, a chess engine written in Vantara\n"
        "info string error processing command \"bench 100000000\": cannot allocate a hash table "
        "of 100000000 MB\n");
}
