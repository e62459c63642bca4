// app_init.h: the application core's start-up steps, run once by the start-up sequence.
#pragma once

// Makes the object-creator: one instance in the object-creator slot, "#N" bound to it and
// "g_vek_newest" bound to the newest-object slot. Runs once.
void objectcreator_init();
// Makes the application object (class "vek", bound to "vek"), which answers "objectfile" and
// "showdoc". Runs once.
void app_object_init();
