// sketch.h: the "sketch" class.
#pragma once

// Class initialiser of "sketch".
void sketch_initclass();
