#include "chess/tables.h"

void InitChessTables() {
}
