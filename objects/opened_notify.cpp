// opened notice: the loaders' entry to the "opened" objects, in a file of its own so that tests
// can record the notices in its place.
#include "objects/opened.h"

void opened_notify(const char *name, short path, t_atom_long type) {
    opened_notifyall(name, path, type);
}
