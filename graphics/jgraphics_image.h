// jgraphics_image.h: image surfaces loaded from files, for the file-kind icons.
#pragma once

#include "vek_jgraphics.h"
