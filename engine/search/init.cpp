/*
 * Builds the chess tables, then the search's reduction tables.
 */
#include "search/init.h"

#include "chess/tables.h"
#include "search/lmr.h"

void InitEngineTables() {
    InitChessTables();
    InitLateMoveReductions();
}
