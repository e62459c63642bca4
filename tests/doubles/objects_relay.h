// objects_relay.h: what the objects double (tests/doubles/) records: the opened-file notices.
#pragma once

#include <string>
#include <vector>

#include "objects/opened.h"
#include "objects/picture.h"
#include "vek_types.h"

// The files opened_notify received, by name.
std::vector<std::string> objects_openednotified();
