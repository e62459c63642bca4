// obex_tester_internal.h: the demonstration classes "obex_tester" and "obex_tester_subclass".
#pragma once

// Builds and registers both classes in "nobox" once; run by obex_init.
void obex_tester_initclass();
