// app.h: the application core's headers its stand-ins serve. What the application shell's
// stand-ins record is the tests' double's (tests/doubles/app_shell.h).
#pragma once

#include <string>
#include <vector>

#include "app/app_init.h"
#include "app/defaults.h"
#include "app/jwind.h"
#include "app/loaderfailed.h"
#include "app/ouch.h"
#include "app/recent.h"
#include "vek_types.h"
