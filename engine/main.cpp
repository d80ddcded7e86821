#include "frontend/uci.h"
#include "search/init.h"

int main(int argc, char** argv) {
    InitEngineTables();
    return RunEngine(argc, argv);
}
