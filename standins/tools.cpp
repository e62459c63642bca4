// tools stand-ins: the clue window is never shown at start-up.
#include "tools/tools_init.h"

bool jclue_startupvisible() {
    return false;
}
