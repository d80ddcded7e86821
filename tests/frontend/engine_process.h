// The engine as a GUI drives it: a child process fed one command at a time, its replies read
// line by line as they arrive.
#pragma once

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

extern char** environ;

class TEngineProcess {
public:
    // Starts AProgram with AArguments, its standard input and output connected to us.
    explicit TEngineProcess(const std::string& AProgram, std::vector<std::string> AArguments = {}) {
        // An engine that died early must fail the test, not end it through our write.
        signal(SIGPIPE, SIG_IGN);
        int In[2];
        int Out[2];
        if (pipe2(In, O_CLOEXEC) != 0 || pipe2(Out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_adddup2(&Actions, In[0], 0);
        posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
        AArguments.insert(AArguments.begin(), AProgram);
        std::vector<char*> Argv;
        for (std::string& Word : AArguments) Argv.push_back(Word.data());
        Argv.push_back(nullptr);
        const int Spawned
            = posix_spawn(&fChild, AProgram.c_str(), &Actions, nullptr, Argv.data(), environ);
        posix_spawn_file_actions_destroy(&Actions);
        close(In[0]);
        close(Out[1]);
        fInput = In[1];
        fOutput = Out[0];
        if (Spawned != 0) {
            ADD_FAILURE() << "cannot start " << AProgram;
            fChild = 0;
        }
    }

    ~TEngineProcess() {
        if (fChild != 0) (void)Finish(5000);
        if (fInput >= 0) close(fInput);
        if (fOutput >= 0) close(fOutput);
    }

    TEngineProcess(const TEngineProcess&) = delete;
    TEngineProcess& operator=(const TEngineProcess&) = delete;

    void Send(const std::string& ALine) {
        const std::string Bytes = ALine + "\n";
        EXPECT_EQ(write(fInput, Bytes.data(), Bytes.size()), ssize_t(Bytes.size())) << ALine;
    }

    // The lines up to and including the first that starts with APrefix; a failure when the
    // output ends or ATimeoutMs passes first (the lines read so far are returned).
    std::vector<std::string> ReadUntil(const std::string& APrefix, int ATimeoutMs = 20000) {
        std::vector<std::string> Lines;
        const auto Deadline = Now() + std::chrono::milliseconds(ATimeoutMs);
        for (;;) {
            const size_t End = fPending.find('\n');
            if (End != std::string::npos) {
                Lines.push_back(fPending.substr(0, End));
                fPending.erase(0, End + 1);
                if (Lines.back().rfind(APrefix, 0) == 0) return Lines;
                continue;
            }
            if (!ReadSome(Deadline)) {
                ADD_FAILURE() << "no line \"" << APrefix << "\" in "
                              << ::testing::PrintToString(Lines);
                return Lines;
            }
        }
    }

    // Closes the engine's input, collects the rest of its output and waits for its exit code;
    // -1 when it did not exit normally within ATimeoutMs (it is killed then).
    int Finish(int ATimeoutMs, std::string* ARest = nullptr) {
        if (fInput >= 0) close(fInput);
        fInput = -1;
        const auto Deadline = Now() + std::chrono::milliseconds(ATimeoutMs);
        while (ReadSome(Deadline)) { }
        if (ARest != nullptr) *ARest = fPending;
        int Status = 0;
        while (waitpid(fChild, &Status, WNOHANG) == 0) {
            if (Now() >= Deadline) {
                kill(fChild, SIGKILL);
                waitpid(fChild, &Status, 0);
                fChild = 0;
                return -1;
            }
            usleep(1000);
        }
        fChild = 0;
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    }

private:
    static std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }

    // Appends what the engine wrote; false at the end of its output or at the deadline.
    bool ReadSome(std::chrono::steady_clock::time_point ADeadline) {
        if (fOutput < 0) return false;
        const auto Left
            = std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - Now()).count();
        pollfd Wait {fOutput, POLLIN, 0};
        if (Left <= 0 || poll(&Wait, 1, int(Left)) <= 0) return false;
        char Buffer[4096];
        const ssize_t Count = read(fOutput, Buffer, sizeof(Buffer));
        if (Count <= 0) return false;
        fPending.append(Buffer, size_t(Count));
        return true;
    }

    pid_t fChild = 0;
    int fInput = -1;
    int fOutput = -1;
    std::string fPending;
};
