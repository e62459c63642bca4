// apphooks: fills the hooks through which the layers below reach the services above them, one
// table per service.
#include "graphics/servicehooks.h"
#include "patcher/servicehooks.h"
#include "runtime/host/servicehooks.h"
#include "storage/servicehooks.h"

#include <cstring>
#include <string>

#include "app/app_init.h"
#include "app/defaults.h"
#include "app/keys.h"
#include "app/preferences.h"
#include "app/userhistory.h"
#include "app/jwind.h"
#include "ui/menus/jmenu_internal.h"
#include "app/loaderfailed.h"
#include "app/mainapp.h"
#include "app/recent.h"
#include "app/remoteobject.h"
#include "app/standalone.h"
#include "app/translate.h"
#include "app/vekapp.h"
#include "app/vekapp_internal.h"
#include "app/vekdocs.h"
#include "app/vekobject_internal.h"
#include "app/vekserver.h"
#include "graphics/fontinfo.h"
#include "graphics/jgraphics_image.h"
#include "ui/window/jwind.h"
#include "graphics/sysmenu.h"
#include "ui/resolveconflicts/resolveconflicts.h"
#include "graphics/jgraphics_resource.h"
#include "objects/loadbang.h"
#include "objects/opened.h"
#include "patcher/clipboard.h"
#include "patcher/elementlabels.h"
#include "patcher/jpatchercontroller.h"
#include "patcher/jpatcher.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/canvas/pointerhooks.h"
#include "patcherview/canvas/quickrefmenu.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchercontentcomponent.h"
#include "tools/clue.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "tools/editor.h"
#include "app/idle.h"
#include "app/ouch.h"
#include "graphics/sketch.h"
#include "objects/errorbroadcast.h"
#include "objects/midi.h"
#include "objects/objects_init.h"
#include "objects/active.h"
#include "objects/picture.h"
#include "objects/toolfile.h"
#include "patcher/jnewobj.h"
#include "patcher/jpatchline.h"
#include "patcher/patchertab.h"
#include "storage/dialogs/dialog.h"
#include "storage/formats/dictobject.h"
#include "storage/formats/obfile.h"
#include "storage/formats/prototype.h"
#include "storage/loader/loader.h"
#include "storage/loader/nametab.h"
#include "storage/paths/pathlist.h"
#include "storage/prefs/preferences.h"
#include "storage/projects/project.h"
#include "tools/console.h"
#include "tools/tapcontroller.h"
#include "transport/parameter.h"
#include "vek_application.h"
#include "vek_fileformat.h"
#include "vek_loading.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_prototype.h"
#include "vek_boxgeometry.h"
#include "vek_attr.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"
#include "vek_class.h"
#include "objects/custommenubarmodel.h"
#include "objects/menubar.h"
#include "runtime/host/nativecall.h"

namespace {

// Fills the tables and setter slots through which lower layers call functions of the layers above
// them. apphooks_install runs one installer per group of askers, then sets the single-function
// slots of windows, patchers, clipboard and dialogs. Most entries are plain function pointers;
// small adapters stand in where the argument types or their order differ, or where a text must not
// be read as a format. A few hooks do work of their own when called: they build a box's clue
// headline, choose the menu bar, or check an object's class before casting it.
void ouch_text(const char *text) {
    ouchstring("%s", text);
}

// A closing window's save question holds the document's name: shown as text, never a format.
short save_question(const char *text) {
    // Returns 1 for Save, 2 for Don't Save and 3 for Cancel. wind_advise offers the same buttons
    // but runs its text through printf formatting, so a document named "50%d" would not survive
    // it.
    return advise_explain(text, nullptr, "Save", "Don't Save", "Cancel");
}

void install_defaults_hooks() {
    // The assignment replaces the whole table. A member not named in the braces gets its default
    // value, null for a plain pointer, so a new hook must be added here as well as to the struct.
    // The names must follow the struct's declaration order.
    defaults_hooks() = {.defaults_registerclassattr = defaults_registerclassattr,
                        .defaults_getobject = defaults_getobject,
                        .defaults_getattratoms = defaults_getattratoms,
                        .defaults_attr_isdefault = defaults_attr_isdefault,
                        .defaults_replaceifunchanged = defaults_replaceifunchanged,
                        .defaults_getattrvalue = defaults_getattrvalue};
}

// The services the runtime asks of the layers above.
void install_runtime_hooks() {
    // The program file comes from apppaths_programfile, the same function ad_load uses to find the
    // library's folder.
    program_hooks() = {.app_getversionword = app_getversionword,
                       .app_programfile = apppaths_programfile,
                       .main_get_appfilename = main_get_appfilename,
                       .main_get_appname = main_get_appname};
    translation_hooks() = {.gensym_tr = gensym_tr, .translation_store = translation_store};
    // The slot takes one finished text, so it gets ouch_text and not the variadic ouchstring: a
    // percent sign in a message from below is shown as it stands.
    advise_hooks() = {.ouchstring = ouch_text, .advise_explain = advise_explain};
    debugger_hooks() = {.app_showdebugger = app_showdebugger,
                        .vekapplication_run = vekapplication_run,
                        .vekapplication_quit = vekapplication_quit,
                        .app_quitting = app_quitting,
                        .overdrive_pop = overdrive_pop,
                        .wiretap_resetall = wiretap_resetall,
                        .tapcontroller_scheduleupdate = tapcontroller_scheduleupdate};
    patcherquery_hooks() = {.object_gettoppatcher = object_gettoppatcher,
                            .jpatcher_getoutletsdisabled = jpatcher_getoutletsdisabled,
                            .jpatcher_setoutletsdisabled = jpatcher_setoutletsdisabled,
                            .jpatcher_post_obtrusiveerror = jpatcher_post_obtrusiveerror,
                            .jpatchline_get_endpoint = jpatchline_get_endpoint,
                            .jnewobj_getobject = jnewobj_getobject,
                            .patchertab_compare = patchertab_compare};
    schedulerkey_hooks() = {.app_disableschedstop = app_disableschedstop,
                            .ctrlperiodkeydown = CtrlPeriodKeyDown};
    midi_hooks() = {.midilayer_exists = midilayer_exists,
                    .midilayer_inputwaiting = midilayer_inputwaiting,
                    .sysmidi_pollinput = sysmidi_pollinput,
                    .midiin_broadcastbytes = midiin_broadcastbytes,
                    .midiin_broadcastevent = midiin_broadcastevent,
                    .midilayer_shutdown = midilayer_shutdown};
    classloading_hooks() = {.nametab_aliasfile = nametab_aliasfile,
                            .nametab_resolvename = nametab_resolvename,
                            .nametab_filename = nametab_filename,
                            .loader_loadexternal = loader_loadexternal,
                            .pathlist_default = pathlist_default,
                            .pathlist_standalone = pathlist_standalone};
    searchpath_hooks() = {.locatefile_extended = locatefile_extended,
                          .fileformat_stripsuffix_ex = fileformat_stripsuffix_ex,
                          .path_getdefault = path_getdefault,
                          .path_nameconform = path_nameconform,
                          .path_topotentialname = path_topotentialname,
                          .path_opensysfile = path_opensysfile};
    prototype_hooks() = {.dictionary_prototypefromclass = dictionary_prototypefromclass,
                         .dictionary_appendattribute = dictionary_appendattribute,
                         .dictionary_defaultsprototype = dictionary_defaultsprototype};
    // A lambda without captures converts to a plain function pointer. This one passes the class on
    // and ignores any result, so the slot's type need not match class_parameter_init exactly.
    parameter_hooks() = {.class_parameter_init = [](t_class *c) { class_parameter_init(c); },
                         .object_parameter_autoinit = object_parameter_autoinit};
    // The asker knows patchers only as t_object, while the resolver works on t_jpatcher. The casts
    // change the pointer type without checking the class, so callers must pass a real patcher.
    param_hub_hooks() = {.resolve_boxpath =
                             [](t_object *patcher, t_symbol *path) {
                                 return reinterpret_cast<t_object *>(jpatcher_resolvebox_boxpath(
                                     reinterpret_cast<t_jpatcher *>(patcher), path));
                             },
                         .box_object = [](t_object *box) { return jbox_get_object(box); }};
    // Storing these functions runs none of them; a class is set up only when the reader of this
    // table calls its entry.
    startclass_hooks() = {.sketch_initclass = sketch_initclass,
                          .obfile_initclass = obfile_initclass,
                          .picture_initclass = picture_initclass,
                          .param_object_initclass = param_object_initclass,
                          .project_initclass = project_initclass,
                          .dict_initclass = dict_initclass,
                          .builtin_symbols_init = builtin_symbols_init};
    console_hooks() = {.object_poststring = object_poststring,
                       .error_broadcast = error_broadcast,
                       .jvekwindow_get = jvekwindow_get};
    toolfile_hooks() = {.toolfile_new = toolfile_new,
                        .toolfile_newfromfile = toolfile_newfromfile,
                        .toolfile_newfromhandle = toolfile_newfromhandle,
                        .toolfile_getc = toolfile_getc,
                        .toolfile_fread = toolfile_fread,
                        .toolfile_putc = toolfile_putc,
                        .toolfile_fwrite = toolfile_fwrite,
                        .toolfile_flush = toolfile_flush,
                        .toolfile_seek = toolfile_seek,
                        .toolfile_loadtomemory = toolfile_loadtomemory,
                        .toolfile_freehandle = toolfile_freehandle,
                        .toolfile_setmode = toolfile_setmode};
}

// The services storage asks of the layers above.
void install_storage_hooks() {
    remote_hooks() = {.remote_object_get_flags = remote_object_get_flags,
                      .remote_object_method_typed_flags = remote_object_method_typed_flags,
                      .vekserver_getremoteurl = vekserver_getremoteurl,
                      .vekserver_peerislocaluser = vekserver_peerislocaluser};
    standalone_hooks() = {.startup_collectivepath = startup_collectivepath,
                          .standalone_getsetting = standalone_getsetting};
    loaderfailure_hooks() = {.loader_markfailed = loader_markfailed,
                             .loader_hasfailed = loader_hasfailed};
    loadbang_hooks() = {.loadbang_patcher = loadbang_patcher,
                        .loadbang_dequeue = loadbang_dequeue,
                        .loadbang_clearqueue = loadbang_clearqueue,
                        .loadbang_dequeuerunning = loadbang_dequeuerunning};
    openedfile_hooks() = {.recent_add = recent_add, .opened_notify = opened_notify};
    window_hooks() = {.jwind_findbyfilename = jwind_findbyfilename,
                      .app_cantclosetoplevelpatchers = app_cantclosetoplevelpatchers,
                      .jed_openbinbuf = jed_openbinbuf,
                      .jed_openfile = jed_openfile,
                      .resolveconflicts_open = resolveconflicts_open};
    // jpatcher_saveto wants a t_jpatcher, so the lambda casts the t_object it is given. There is
    // no class check here: the caller must hand over a patcher.
    patcherfile_hooks() = {
        .jpatcher_classupdate_all = jpatcher_classupdate_all,
        .jpatcher_saveto = [](t_object *patcher, const char *name, t_pathid path) {
            return jpatcher_saveto(reinterpret_cast<t_jpatcher *>(patcher), name, path);
        }};
    image_hooks() = {.jgraphics_image_surface_create_referenced =
                         jgraphics_image_surface_create_referenced,
                     .jgraphics_resource_setfolder = jgraphics_resource_setfolder};
}

// The services graphics and the patcher ask of the layers above.
void install_graphics_patcher_hooks() {
    defaultfont_hooks() = {.preferences_getdefaultfontname = preferences_getdefaultfontname,
                           .preferences_getdefaultfontsize = preferences_getdefaultfontsize};
    patcherview_hooks() = {.jpatcher_getviews = jpatcher_getviews,
                           .patcherview_boxcomponent = patcherview_boxcomponent,
                           .patcherview_contentcomponent = patcherview_contentcomponent,
                           .patcherview_componentobject = patcherview_componentobject};
    userhistory_hooks() = {.userhistory_add = userhistory_add,
                           .userhistory_getentries = userhistory_getentries};
    shiftkey_hooks() = {.shiftkeydown = ShiftKeyDown};
    // Sets one member and leaves the rest of the table alone, because apphooks_install fills
    // keydown and keyup of the same table separately. Assigning a whole table in either place
    // would reset the members set elsewhere.
    patchercomponent_keyhooks().openrefpage = vekdocs_openrefpage;
}

// The longest clue headline a box shows, in bytes.
constexpr size_t kBoxClueHeadlineMax = 1023;

// A box's clue headline: its object's "annotation_name" (highlighted unless the attribute is
// invisible), else the object's class and the box's scripting name, else the box's description.
std::string box_clueheadline(t_object *box, t_atom_long *flag) {
    // The box may have no object. The annotation name is then skipped, and the class name below is
    // taken from the box itself.
    t_object *o = jbox_get_object(box);
    t_symbol *annotationname = gensym("annotation_name");
    t_symbol *named =
        o && object_attr_get(o, annotationname) ? object_attr_getsym(o, annotationname) : nullptr;
    *flag = 0;
    // An empty name counts as none and falls through to the next choice. "invisible" is read from
    // the annotation_name attribute, not from the object: 0 gives a flag of 1, another value gives
    // 0.
    if (named && *named->s_name) {
        *flag = object_attr_attr_getlong(o, annotationname, gensym("invisible")) ? 0 : 1;
        return named->s_name;
    }
    // An object of class "dial" in a box with the scripting name "gain" gives "dial (gain)". The
    // flag stays 0 from here on, so these headlines are not highlighted.
    t_symbol *varname = jbox_get_varname(box);
    if (varname && *varname->s_name)
        return std::string(object_classname(o ? o : box)->s_name) + " (" + varname->s_name + ")";
    // The last choice may be empty: a box without a description gives an empty headline, and
    // show_boxclue still shows its annotation.
    t_symbol *description = object_attr_getsym(box, gensym("description"));
    return description ? description->s_name : "";
}

// A box with an annotation shows it in the clue window; without one the clue stays.
void show_boxclue(BoxComponent &c) {
    // The annotation is read from the box, while the headline prefers the annotation name of the
    // object inside it. A missing or empty annotation returns before jclue_set, which is what
    // leaves the earlier clue in place.
    t_symbol *annotation = object_attr_getsym(c.getBox(), gensym("annotation"));
    if (!annotation || !*annotation->s_name) return;
    t_atom_long flag = 0;
    // substr cuts a headline of 1100 bytes to 1023 and keeps a shorter one whole. The string is
    // held in a local so that the pointer given to jclue_set stays valid during the call.
    std::string headline = box_clueheadline(c.getBox(), &flag).substr(0, kBoxClueHeadlineMax);
    jclue_set(headline.c_str(), flag, annotation->s_name);
}

// The editing canvas's clue texts go to the clue window.
void install_canvas_clues() {
    // The canvas passes headline, text, highlight, but jclue_set takes the highlight second; the
    // lambda swaps the last two.
    sizing_cluehooks().set = [](const char *headline, const char *text, t_atom_long highlight) {
        jclue_set(headline, highlight, text);
    };
    // The order is swapped here too: the canvas names the element first, jclue_showentry wants the
    // class first. Both texts become symbols on the way.
    sizing_cluehooks().showentry = [](const char *element, const char *classname) {
        jclue_showentry(gensym(classname), gensym(element));
    };
    patchercomponent_pointerhooks().showclue = show_boxclue;
    // Clearing passes empty texts with -1, a flag that box_clueheadline, which gives 0 or 1, does
    // not produce.
    patchercomponent_pointerhooks().clearclue = [] { jclue_set("", -1, ""); };
    patchercomponent_pointerhooks().showquickreference = quickrefmenu_show;
}

} // namespace

namespace {

// Before a window's menu opens, the application object's "updatemenu" function brings its items up
// to date.
void update_menu(t_sysmenu *menu) {
    // Looked up each time a menu opens and not stored, because the hooks are installed before the
    // start-up step that binds "vek" to its object.
    auto *app = static_cast<t_object *>(gensym("vek")->s_thing);
    // The function is called directly through a cast, so the one registered as "updatemenu" must
    // take exactly the object and the menu. Without such a function the menu opens as it is.
    if (method update = jmenu_directmethod(app, gensym("updatemenu")))
        method_as<void *(*)(t_object *, t_sysmenu *)>(update)(app, menu);
}

// The custom menu bar of a switched-on menubar object, shown by every window in place of the
// application's.
juce::MenuBarModel *custom_menubar() {
    // Null tells the window code that there is no custom bar. The list is checked on each call, so
    // switching a menubar object on or off shows at the next query.
    if (menubar_shown().empty()) return nullptr;
    // Made when the first custom bar is asked for, not at program load. Later calls return the
    // same model, which lasts until the program ends and is not the caller's to delete.
    static CustomMenuBarModel model;
    return &model;
}

void install_menu_hooks() {
    jwind_setmenuupdate(update_menu);
    jwind_setcustommenubar(custom_menubar);
}

// What a parameter record asks of its owner's patcher and box.
void install_parameter_patcher_hooks() {
    // These hooks may be given something that is not a patcher or a box, so uniqueboxname and
    // boxpath check the class before the cast. A failed check gives back the name unchanged, or
    // the empty symbol as the path.
    parameter_patcher_hooks() = {
        .uniqueboxname =
            [](t_object *patcher, t_symbol *name) {
                // Symbols are unique per text, so comparing the two pointers compares the class
                // names. The null test must come first, as object_classname is asked about the
                // patcher right after it.
                return patcher && object_classname(patcher) == gensym("jpatcher")
                           ? jpatcher_uniqueboxname(reinterpret_cast<struct jpatcher *>(patcher),
                                                    name)
                           : name;
            },
        .boxpath =
            [](t_object *box) {
                // Only the box classes' objects are boxes with a path.
                return class_is_box(object_class(box))
                           ? jbox_get_boxpath(reinterpret_cast<t_jbox *>(box))
                           : gensym("");
            },
        .replacing = [](t_object *patcher) -> t_atom_long {
            // Follows the patcher to its controller and on to the transaction now open. If either
            // is missing, the name stays null and the answer is 0.
            t_object *controller = object_attr_getobj(patcher, gensym("controller"));
            t_object *group =
                controller ? jpatchercontroller_currenttransaction(controller) : nullptr;
            // object_method returns an untyped pointer, so "getname" must yield a zero-ended C
            // text for this cast and the strcmp below to hold.
            auto *name = group ? static_cast<const char *>(object_method(group, gensym("getname")))
                               : nullptr;
            const char *label = nullptr;
            // The label is fetched from the "transactions" entries and not written out here, so a
            // changed label text needs no change in this test. It starts as null, and a lookup
            // that leaves it so gives 0.
            elementlabel_lookup(gensym("transactions"), gensym("replace"), &label);
            return name && label && std::strcmp(name, label) == 0;
        }};
}

} // namespace

// Only pointers are stored, and no service is called, so this can run before the first start-up
// step. A hook called earlier than this would find its slot unfilled.
void apphooks_install() {
    install_defaults_hooks();
    install_runtime_hooks();
    install_storage_hooks();
    install_graphics_patcher_hooks();
    install_parameter_patcher_hooks();
    jwind_setquitrequest(app_requestquit);
    // The window code gets save_question as its way to ask, and reads the answer as the button
    // number 1 to 3.
    jwind_setadvise(save_question);
    jwind_setmenucommand(jmenu_menucommand);
    jwind_setmenuupdate(jmenu_updatemenu);
    jwind_setactivationlistener(active_windowactivated);
    sysmenu_setmenufinder(jmenu_findsysmenu);
    jpatchercontroller_setlabelfunction(jmenu_labelof);
    // The patcher code gets a count function and an access function instead of a list, so it sees
    // the windows that are open when it asks, not those open at start-up.
    jpatcher_setwindowlist(jwind_getcount, jwind_getat);
    clipboard_setnextuntitled(jwind_nextuntitled);
    patchercomponent_keyhooks().keydown = vek_unicodekeydown;
    patchercomponent_keyhooks().keyup = vek_unicodekeyup;
    jbox_setprototypecount(prototype_count);
    install_canvas_clues();
    // The setting is read inside the lambda at each call, so a preference changed while the
    // program runs takes effect without installing the hook again.
    dialog_setfolderfollowsfile([] { return app_settings().dlgtofilepath != 0; });
    install_menu_hooks();
}
