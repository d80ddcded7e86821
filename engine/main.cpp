#include "chess/tables.h"
#include "frontend/uci.h"

int main(int argc, char** argv) {
    InitChessTables();
    return RunEngine(argc, argv);
}
