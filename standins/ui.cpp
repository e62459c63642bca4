// ui stand-ins: the colour and font panels' shutdown steps.
#include "ui/ui_init.h"

bool colorpanel_swatcheschanged() {
    return false;
}

void colorpanel_saveswatches(const char *, short) {}

void fontpanel_savefontlists() {}
