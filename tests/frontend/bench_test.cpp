// The benchmark: its node total with one thread is the search's signature. Any change that alters
// the search changes these numbers, on purpose and in the same commit.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "chess/board.h"
#include "frontend/bench.h"
#include "frontend/uci.h"
#include "frontend/uci_test_support.h"
#include "threads/threadpool.h"

namespace {

// "Nodes searched" of `kestrune bench` (16 MB, one thread, a fresh process).
constexpr uint64_t BenchSignature = 89171669;
// The same run with every search seven plies shorter, quick enough for the sanitizer builds.
constexpr uint64_t ShortBenchSignature = 3076111;

uint64_t NodesSearched(const std::vector<std::string>& ALines) {
    for (const std::string& Line : ALines)
        if (Line.rfind("Nodes searched  : ", 0) == 0) {
            std::string Digits;
            for (char C : Line.substr(18))
                if (C != ',') Digits += C;
            return std::stoull(Digits);
        }
    ADD_FAILURE() << "no total in the bench output";
    return 0;
}

class BenchSignatureTest : public ::testing::Test {
protected:
    void TearDown() override { TChessBoard Reset(true); }
};

} // namespace

TEST_F(BenchSignatureTest, ShortBenchGivesItsSignature) {
    std::vector<std::string> Lines;
    TThreadPool Pool(nullptr);
    RunBench(Pool, 16, 1, [&Lines](const std::string& ALine) { Lines.push_back(ALine); }, 7);
    EXPECT_EQ(Lines.front(), "info string Bench: 10 positions, hash=16MB, threads=1");
    EXPECT_EQ(NodesSearched(Lines), ShortBenchSignature);
}

TEST_F(BenchSignatureTest, CommandLineBenchGivesTheSignature) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the full benchmark takes minutes in a sanitizer build";
#endif
    std::unique_ptr<FILE, int (*)(FILE*)> Process(
        popen((std::string(KESTRUNE_BINARY) + " bench").c_str(), "r"), pclose);
    ASSERT_NE(Process, nullptr);
    std::vector<std::string> Lines;
    char Buffer[4096];
    while (fgets(Buffer, sizeof(Buffer), Process.get()) != nullptr) {
        std::string Line = Buffer;
        while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r')) Line.pop_back();
        Lines.push_back(Line);
    }
    EXPECT_EQ(pclose(Process.release()), 0);
    EXPECT_EQ(NodesSearched(Lines), BenchSignature);
}
