// plug-in tests: a plug-in object file written in C (its twin linked against libvek.so shows that
// it calls only exported functions) is loaded with dlopen; what it registers and posts goes
// through this process's runtime.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

using plugin_main = void (*)(void *module);

// Loaded once per process and never closed: the class the plug-in registers points into it.
void *plugin_handle() {
    static void *handle = dlopen(VEK_C_PLUGIN, RTLD_NOW);
    return handle;
}

// Loads the plug-in and calls its main, as the loader does.
void plugin_load() {
    void *handle = plugin_handle();
    ASSERT_NE(handle, nullptr) << dlerror();
    auto entry = reinterpret_cast<plugin_main>(dlsym(handle, "main"));
    ASSERT_NE(entry, nullptr) << "the plug-in exports no main";
    entry(handle);
}

TEST(PluginC, MainRegistersItsClassAndUsesIt) {
    ConsoleCapture capture;
    ASSERT_NO_FATAL_FAILURE(plugin_load());
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"total 42"});
    t_class *c = class_findbyname(gensym("nobox"), gensym("cplugin_counter"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(class_namespace(c), gensym("nobox"));
    EXPECT_NE(class_mess(c, gensym("add")), nullptr);
}

TEST(PluginC, ItsObjectsAnswerMessagesFromTheRuntime) {
    ASSERT_NO_FATAL_FAILURE(plugin_load());
    auto *x = static_cast<t_object *>(
        object_new(gensym("nobox"), gensym("cplugin_counter"), (t_ptr_int)7));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_classname(x), gensym("cplugin_counter"));
    ConsoleCapture capture;
    t_atom five;
    atom_setlong(&five, 5);
    typedmess(x, gensym("add"), 1, &five);
    EXPECT_EQ(object_method(x, gensym("total")), reinterpret_cast<void *>(12));
    std::vector<PostedLine> lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "total 12");
    EXPECT_EQ(lines[0].object, x);
    EXPECT_EQ(object_free(x), 0);

    t_atom none[1];
    auto *made = static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym("cplugin_counter"), 0, none));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(object_method(made, gensym("total")), nullptr); // an absent start is 0
    object_free(made);
}

TEST(InterfaceVersion, TheLibraryAnswersTheVersionOfTheHeadersItWasBuiltWith) {
    EXPECT_EQ(VEK_INTERFACE_VERSION_MAJOR, 1);
    EXPECT_EQ(VEK_INTERFACE_VERSION_MINOR, 0);
    EXPECT_EQ(VEK_INTERFACE_VERSION, 0x10000);
    EXPECT_EQ(vek_interface_version(), VEK_INTERFACE_VERSION);
    using version_fn = t_atom_long (*)();
    auto exported = reinterpret_cast<version_fn>(dlsym(RTLD_DEFAULT, "vek_interface_version"));
    ASSERT_NE(exported, nullptr) << "a plug-in cannot find the call";
    EXPECT_EQ(exported(), VEK_INTERFACE_VERSION);
}

TEST(InterfaceVersion, CombinedNumbersOrderByMajorThenMinor) {
    constexpr t_atom_long ascending[] = {
        VEK_INTERFACE_VERSION_OF(0, 65535), VEK_INTERFACE_VERSION_OF(1, 0),
        VEK_INTERFACE_VERSION_OF(1, 1),     VEK_INTERFACE_VERSION_OF(1, 65535),
        VEK_INTERFACE_VERSION_OF(2, 0),     VEK_INTERFACE_VERSION_OF(32767, 0)};
    for (size_t i = 1; i < std::size(ascending); ++i)
        EXPECT_LT(ascending[i - 1], ascending[i]) << i;
    EXPECT_EQ(VEK_INTERFACE_VERSION_OF(3, 7) >> 16, 3);
    EXPECT_EQ(VEK_INTERFACE_VERSION_OF(3, 7) & 0xffff, 7);
}

} // namespace
