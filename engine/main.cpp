#include "chess/tables.h"
#include "frontend/uci.h"
#include "search/lmr.h"

int main(int argc, char** argv) {
    InitChessTables();
    InitLateMoveReductions();
    return RunEngine(argc, argv);
}
