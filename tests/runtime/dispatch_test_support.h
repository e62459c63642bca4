// dispatch test support: a receiver class that records every message it gets, for the
// dispatch and evaluation tests.
#pragma once

#include <string>
#include <vector>

#include "runtime/core/class_internal.h"
#include "vek.h"

struct ReceivedMessage {
    t_object *receiver;
    std::string selector;
    std::vector<t_atom> atoms;
};

// Messages received by recorder objects since the last clear.
std::vector<ReceivedMessage> &recorder_log();

// An object of the registered "nobox" class "dtest_recorder", whose "anything" method records
// each message; bind it to name (when given) so that evaluation can address it.
t_object *recorder_new(const char *name = nullptr);
// Unbinds name (when given) and frees the recorder.
void recorder_free(t_object *x, const char *name = nullptr);

// The text of one received message: the selector followed by the atoms' texts.
std::string recorder_text(const ReceivedMessage &m);
