#include "debugger/SymbolMap.h"

SymbolMap symbolMap;
