#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/platform.h"

TEST(PlatformTest, MachineQueriesMatchTheSystem) {
    // The memory figure must be the real one (pages times page size), not a guessed default:
    // compare with the kernel's own MemTotal, which excludes only a few reserved megabytes.
    std::ifstream MemInfo("/proc/meminfo");
    std::string Label;
    uint64_t TotalKiB = 0;
    ASSERT_TRUE(MemInfo >> Label >> TotalKiB);
    ASSERT_EQ(Label, "MemTotal:");
    uint64_t Bytes = PhysicalMemoryBytes();
    EXPECT_GE(Bytes, TotalKiB * 1024);
    EXPECT_LT(Bytes, TotalKiB * 1024 + (uint64_t(1) << 30));

    unsigned Hardware = std::thread::hardware_concurrency();
    EXPECT_EQ(ProcessorCount(), Hardware < 1 ? 1 : static_cast<int>(Hardware));
}

TEST(PlatformTest, ExecutableFolderHoldsTheRunningProgram) {
    std::string Folder = ExecutableFolder();
    ASSERT_FALSE(Folder.empty());
    EXPECT_EQ(Folder.back(), '/');
    EXPECT_EQ(std::filesystem::path(Folder).is_absolute(), true);
    // The program running these tests is kestrune_tests; it must sit in that folder.
    auto Self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(Folder + Self.filename().string(), Self.string());
    EXPECT_TRUE(std::filesystem::exists(Folder + "kestrune_tests"));
}

TEST(PlatformTest, StopwatchMeasuresWholeMillisecondsFromStart) {
    TStopwatch Watch;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    uint64_t First = Watch.ElapsedMilliseconds();
    EXPECT_GE(First, 30u);
    EXPECT_LT(First, 2000u);
    Watch.Start();
    EXPECT_LT(Watch.ElapsedMilliseconds(), First);
}
