#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "platform/cpucheck.h"

TEST(ProcessorCheck, RefusesOnlyWhatTheBuildNeeds) {
    EXPECT_EQ(MissingProcessorFeatures(true, true), nullptr);
#if defined(KESTRUNE_BMI2)
    for (const auto& [Bmi2, PopCount] :
        {std::pair {false, true}, std::pair {true, false}, std::pair {false, false}}) {
        const char* Message = MissingProcessorFeatures(Bmi2, PopCount);
        ASSERT_NE(Message, nullptr);
        EXPECT_NE(std::string(Message).find("needs a processor with BMI2"), std::string::npos);
    }
#else
    // A portable build runs on any x86-64 processor.
    EXPECT_EQ(MissingProcessorFeatures(false, false), nullptr);
#endif
    // This machine runs the tests, so it passes the check of its own build.
    RequireProcessorFeatures();
}

// The whole path on an emulated processor without BMI2: the engine must explain and exit 1
// before anything else runs (no illegal-instruction crash). Needs qemu-user.
TEST(ProcessorCheck, EngineExplainsOnAnOlderProcessor) {
#if !defined(KESTRUNE_BMI2)
    GTEST_SKIP() << "portable build: runs everywhere";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Sanitizer shadow memory makes the emulated run enormous; the release build covers this.
    GTEST_SKIP() << "not under a sanitizer";
#else
    if (std::system("command -v qemu-x86_64 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "qemu-x86_64 (package qemu-user) is not installed";
    const std::string Command = std::string("timeout 60 qemu-x86_64 -cpu Nehalem '")
        + KESTRUNE_BINARY + "' </dev/null 2>&1";
    FILE* Pipe = popen(Command.c_str(), "r");
    ASSERT_NE(Pipe, nullptr);
    std::string Output;
    char Buffer[256];
    while (fgets(Buffer, sizeof(Buffer), Pipe)) Output += Buffer;
    const int Status = pclose(Pipe);
    ASSERT_TRUE(WIFEXITED(Status)) << Output;
    EXPECT_EQ(WEXITSTATUS(Status), 1) << Output;
    EXPECT_NE(Output.find("this build of Kestrune needs a processor with BMI2"), std::string::npos)
        << Output;
    // The message is all the engine printed: no banner, no UCI line.
    EXPECT_EQ(Output.find("Kestrune,"), std::string::npos) << Output;
#endif
}
