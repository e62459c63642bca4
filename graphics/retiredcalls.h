// retiredcalls.h: calls of the old drawing and cursor interface that older plug-ins still make.
// They only post a bug line saying that they are not, or no longer, supported; movecursor still
// moves the pointer.
#pragma once

#include "vek_types.h"

void forecolor();
void backcolor();
void colorinfo();
// Cursor types 1 to 10 post the line of their old cursor; others post nothing.
void wind_setcursor(short type);
// Moves the pointer to x = the upper 16 bits, y = the lower 16 bits of the point (both signed).
void movecursor(t_atom_long point);
void plug_setloopfun();
void CopyFromGWorld();
void drawstr();
