// command layer test support: the recording target object and the fixture of clean tables.
#include "tests/ui/jmenu_test_support.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "runtime/host/nativecall.h"
#include "tests/app/message_text.h"
#include "storage/paths/path_internal.h"
#include "vek_atomtext.h"
#include "vek_class.h"
#include "vek_eventcontext.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_sysmenu.h"

namespace {

// Gives the command layer tests a target whose answers they set and whose received messages they
// read back, plus a temporary folder and lookups into the menu tables. A CommandTarget allocates a
// t_target and stores it in a symbol's s_thing, so a message sent to that name reaches the
// handlers here. The handlers write through pointers to containers that the CommandTarget creates
// and deletes, and its accessors return references to those same containers. JmenuTest resets the
// tables before and after a test, and its lookups go by menu or command name.
struct t_target {
    t_object ob;
    std::vector<std::string> *messages;
    std::vector<std::string> *contexts;
    std::vector<t_object *> *contextobjects;
    std::map<std::string, long> *answers;
    t_object *assoc;
};

// Takes the messages that have no handler of their own and adds one entry to each of the three
// lists, so one index describes one message in all of them. Without an event context the entry is
// "none" with a null object. updatemenu adds to messages only, so the indexes no longer line up
// after it.
void *target_anything(t_target *x, t_symbol *s, short ac, t_atom *av) {
    x->messages->push_back(message_text(s, ac, av));
    const t_eventcontext *context = eventcontext_get();
    x->contexts->push_back(
        context ? std::to_string(context->kind) + " " + std::to_string(context->variant) : "none");
    x->contextobjects->push_back(context ? context->object : nullptr);
    return nullptr;
}

void *target_updatecommand(t_target *x, t_symbol *name, t_atom_long *) {
    const auto found = x->answers->find(name->s_name);
    // Uses find and not the index operator, so asking about an unlisted command does not add it to
    // the map the test holds.
    const long answer = found == x->answers->end() ? 1 : found->second;
    // The number travels in the pointer-sized return value, so an answer of 0 reaches the caller
    // as a null pointer.
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(answer));
}

void *target_listsizes(t_target *, t_jmenu *menu, t_jcommand *cmd) {
    for (const char *text : {"9", "10", "12"})
        jmenu_addenumitem(menu, cmd, text);
    return nullptr;
}

void *target_getassoc(t_target *x) {
    return x->assoc;
}

void *target_updatemenu(t_target *x, t_sysmenu *menu) {
    char title[256] = "";
    sysmenu_gettitle(menu, title);
    x->messages->push_back(std::string("updatemenu ") + title);
    return nullptr;
}

void *target_getwind(t_target *x) {
    return x->assoc;
}

t_class *target_class() {
    // The initialiser runs once per process: the first target makes and registers the class, later
    // ones share it.
    static t_class *c = [] {
        t_class *k = class_new("jmtest_target", nullptr, nullptr, sizeof(t_target), nullptr, 0);
        // An ATOM_LISTARGS handler gets the message name, a count and the atoms. The ATOM_CCALL
        // handlers below get the caller's arguments directly, so their signatures must match what
        // the sender passes.
        class_addmethod(k, as_method(target_anything), "anything", ATOM_LISTARGS, 0);
        class_addmethod(k, as_method(target_updatecommand), "updatecommand", ATOM_CCALL, 0);
        class_addmethod(k, as_method(target_listsizes), "listsizes", ATOM_CCALL, 0);
        class_addmethod(k, as_method(target_getassoc), "getassoc", ATOM_CCALL, 0);
        class_addmethod(k, as_method(target_getwind), "getwind", ATOM_CCALL, 0);
        class_addmethod(k, as_method(target_updatemenu), "updatemenu", ATOM_CCALL, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

t_target *T(t_object *x) {
    return reinterpret_cast<t_target *>(x);
}

} // namespace

CommandTarget::CommandTarget(const char *name) : name_(gensym(name)) {
    auto *x = static_cast<t_target *>(object_alloc(target_class()));
    x->messages = new std::vector<std::string>;
    x->contexts = new std::vector<std::string>;
    x->contextobjects = new std::vector<t_object *>;
    x->answers = new std::map<std::string, long>;
    object_ = &x->ob;
    // Replaces what the name was bound to without keeping it; Binding is the class that restores
    // an old value.
    name_->s_thing = object_;
}

CommandTarget::~CommandTarget() {
    // Clears the name only while it still points to this object, so a binding made since then
    // survives.
    if (name_->s_thing == object_) name_->s_thing = nullptr;
    t_target *x = T(object_);
    // The containers go before object_free, because the pointers to them live in the object.
    delete x->messages;
    delete x->contexts;
    delete x->contextobjects;
    delete x->answers;
    object_free(object_);
}

t_object *CommandTarget::object() const {
    return object_;
}

std::vector<std::string> &CommandTarget::messages() {
    return *T(object_)->messages;
}

std::vector<std::string> &CommandTarget::contexts() {
    return *T(object_)->contexts;
}

std::vector<t_object *> &CommandTarget::contextObjects() {
    return *T(object_)->contextobjects;
}

std::map<std::string, long> &CommandTarget::answers() {
    return *T(object_)->answers;
}

void CommandTarget::setAssoc(t_object *assoc) {
    T(object_)->assoc = assoc;
}

FileFolder::FileFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vekjmenu-XXXXXX").string();
    // mkdtemp fills in the X's inside pattern itself, which is why canonical can then be given the
    // same string. When it fails root_ is empty, and the destructor removes nothing.
    root_ = mkdtemp(pattern.data()) ? std::filesystem::canonical(pattern).string() : "";
}

FileFolder::~FileFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
}

void FileFolder::write(const std::string &relative, const std::string &bytes) const {
    const std::filesystem::path full = root_ + "/" + relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
}

t_pathid FileFolder::id(const std::string &relative) const {
    return path_idfromfoldername((relative.empty() ? root_ : root_ + "/" + relative).c_str());
}

void JmenuTest::SetUp() {
    jmenu_init();
    jmenu_reset();
}

void JmenuTest::TearDown() {
    jmenu_reset();
}

t_atom_long JmenuTest::loadFixture() {
    return jmenu_interface_fromfile("vekinterface.json",
                                    path_idfromfoldername(VEK_FIXTURES_DIR "/app"));
}

t_jmenuitem *JmenuTest::item(const char *menu, size_t index) {
    t_jmenu *m = jmenu_lookup(gensym(menu));
    // An unknown menu and an index past the end both give null.
    return m && index < m->items->size() ? (*m->items)[index] : nullptr;
}

std::vector<std::string> JmenuTest::texts(const char *menu) {
    std::vector<std::string> out;
    t_jmenu *m = jmenu_lookup(gensym(menu));
    if (!m) return out;
    for (const t_jmenuitem *i : *m->items)
        out.push_back(i->kind == JMENUITEM_SEPARATOR ? "-" : i->text);
    return out;
}

std::string JmenuTest::nativeText(const char *menu, t_atom_long position) {
    char text[2048] = "";
    sysmenu_gettext(jmenu_getsysmenu(jmenu_lookup(gensym(menu))), position, text);
    return text;
}

t_atom_long JmenuTest::idOf(const char *command) {
    t_jcommand *cmd = C(command);
    return cmd ? cmd->itemid : 0;
}

t_atom_long JmenuTest::positionOf(const char *menu, const char *command) {
    t_jmenu *m = jmenu_lookup(gensym(menu));
    if (!m) return 0;
    for (size_t i = 0; i < m->items->size(); ++i)
        if ((*m->items)[i]->command == C(command)) return static_cast<t_atom_long>(i + 1);
    return 0;
}

t_jcommand *C(const char *name) {
    return jcommand_lookup(gensym(name));
}
