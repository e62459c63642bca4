// background tasks, internal: the pool's shutdown, the quit task of the task pool.
#pragma once

#include "runtime/runtime_init.h"
