#include "engine/core/memory_pool.h"
#include "engine/text/router.h"
