#include <gtest/gtest.h>

#include "search/init.h"

// The global tables are built once for the whole test program, as main does for the engine.
class TEngineTablesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InitEngineTables(); }
};

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TEngineTablesEnvironment);
    return RUN_ALL_TESTS();
}
