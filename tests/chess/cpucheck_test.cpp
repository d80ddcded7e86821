#include <gtest/gtest.h>

#include <string>

#include "chess/cpucheck.h"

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
