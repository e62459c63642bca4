// app_init.h: the application core's start-up and shutdown steps, run once by the start-up
// sequence, and the few facts of the program the sequence asks for.
#pragma once

// Fills the hooks through which the layers below reach the services above them (one table per
// service, declared in each layer's servicehooks.h); start-up does it before its first step.
void apphooks_install();
// Fills the table of what the preference store asks of the application (storage/prefs); start-up
// does it with the table above.
void preferences_installhooks();
// Start-up step: computes the support folder (the program's folder and "support") once.
void main_initsupportfolder();
// Start-up step "path_getappfileref": reads the program's file name into the path system's
// application file reference.
void path_getappfileref();
// Start-up step "sysinfo_getappname": binds "__#appname#__" to the application-name text.
void sysinfo_getappname();
// Makes the object-creator: one instance in the object-creator slot, "#N" bound to it and
// "g_vek_newest" bound to the newest-object slot. Runs once.
void objectcreator_init();
// Start-up step: the object-creator (bound to "#N"), the application object class "vek" and
// its one object bound to "vek", "g_vek_newest", the class "dll" and the video-library loader
// bound to "vantel" and "qom". Runs once.
void m_obj_init();
// Start-up step "get_vekversion": sets the version word (0x0605, 0x4605 in standalone mode).
void get_vekversion();
// Start-up steps "eventcontext_begin" and "eventcontext_end": the start-up event context.
void startup_eventcontext_begin();
void startup_eventcontext_end();
// Start-up step: binds "dialog_setkey" and reads "vekdialogpaths.txt".
void fileutils_init();
// Start-up step: reads "vekboxcolors.txt".
void boxcolor_init();
// Start-up step "ad_load": loads the signal-processing library and calls its "z_sysinit".
void ad_load();
// Start-up and preference step: the system's window animation (no shared setting here).
void init_windowanimation();
// Start-up step: the native menu bar (the toolkit's own here: nothing to make).
void sysmenu_init();
// Start-up step "single_open" and its condition: opens the standalone collective.
bool single_isstandalone();
int single_open();
// Start-up step: makes the application folder the default path when it is a folder slot.
void startup_setdefaultpath();
// Start-up step: queues the standalone collective's load; sets the sleep interval to 2.
void kernel_init();
// Start-up step "showclue" and its condition: the clue window shown at start-up.
bool showclue_wanted();
void showclue_send();
// Start-up step "translation_getpreferredlanguage": logs the preferred language.
void startup_preferredlanguage();
// Start-up step: registers the class "eventreporter" in "box".
void eventreporter_init();

// Steps of the application core's later parts (interface, translations, object defaults, user
// history). The font steps are the drawing layer's (graphics/fontinfo.h).
void translation_init();
void defaults_startup();
void interface_init();
// Frees the commands, menus and toolbars of the interface definition (shutdown).
void interface_free();
// The user's preferred language: its two-letter code and its native name (texts not owned; the
// name is left as it was when no locale source has the language).
void translation_getpreferredlanguage(const char **code, const char **name);

// Before a start-up without timers (tests): the preferences live in a private temporary folder.
void startup_headlessfolders();

// Shutdown steps of the application core.
// Writes the colour swatches into the preferences folder when it resolves.
void preferences_saveswatches();
void defaults_save();
void userhistory_save();
void restore_windowanimation();
// Unloads the signal-processing library when it is loaded.
void ad_free();
