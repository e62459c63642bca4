// sketchgl.h: the sketches' OpenGL, Mesa's off-screen renderer, loaded at the first call a sketch
// makes rather than with the program (sketchgl.cpp); the GLU calls are done over it
// (sketchglu.cpp).
#pragma once

// Whether a call has loaded the library yet (or tried to); asks without loading it.
bool sketchgl_isloaded();
