#include <gtest/gtest.h>

#include <cstdlib>

#include "search/init.h"

// The global tables are built once for the whole test program, as main does for the engine.
class TEngineTablesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InitEngineTables(); }
};

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Engines started by the tests must not find the books of the user running them (they look
    // in $XDG_DATA_HOME/kestrune when none is beside the program): point that at nothing.
    setenv("XDG_DATA_HOME", "/nonexistent/kestrune-tests", 1);
    ::testing::AddGlobalTestEnvironment(new TEngineTablesEnvironment);
    return RUN_ALL_TESTS();
}
