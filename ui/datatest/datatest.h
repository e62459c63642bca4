// datatest.h: boxes that exercise the data view and its cells with fixed test data.
#pragma once

// Registers the box class "fcb" (an editable grid of numbers in a data view) in "box"; once.
void fcb_initclass();
// Registers the box class "jdatatest" (a data view with a column of each cell kind) in "box";
// once.
void jdatatest_initclass();
// Registers the box class "jdatatreetest" (a data tree of the first default folder) in "box";
// once.
void jdatatreetest_initclass();
