#include "engine/core/prints.h"
#include "library/draws.h"
#include "tutor/screen/reaches_up.h"
