// projects stand-in: no project is ever open.
#include "storage/storage_init.h"

void project_freeall() {}
