// picture.h: the "picture" class.
#pragma once

// Class initialiser of "picture".
void picture_initclass();
