// graphics.h: stand-ins for the graphics subsystem: the "sketch" class.
#pragma once

// Class initialiser of "sketch"; the class does not exist yet, so it does nothing.
void sketch_initclass();
