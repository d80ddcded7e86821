#include "frontend/uci.h"

int RunEngine(int, char**) {
    return 0;
}
