// data view test boxes: their registration at start-up.
#include "ui/datatest/datatest.h"
#include "ui/ui_init.h"

void datatest_initclass() {
    fcb_initclass();
    jdatatest_initclass();
    jdatatreetest_initclass();
}
