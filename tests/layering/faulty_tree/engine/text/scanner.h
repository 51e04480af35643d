#include "engine/core/symbol_table.h"
#include "engine/inference/fact_list.h"
