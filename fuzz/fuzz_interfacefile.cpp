// Interface definitions: any file either builds commands, menus and toolbars (with an error for
// each entry naming nothing defined) or is refused with one console error; nothing built refers to
// a record that is gone, and every command by name has a label and a shortcut the accelerators
// accept.
#include <unistd.h>

#include <string>

#include "ui/menus/jmenu_internal.h"
#include "fuzz/support/fuzz_support.h"
#include "vek_path.h"

namespace {

std::string folder_name;
std::string in_name;

long errors_since(long before) {
    return fuzz_errors_posted() - before;
}

void check_tables() {
    const JmenuTables &t = jmenu_tables();
    for (const auto &[name, cmd] : t.commands) {
        FUZZ_CHECK(cmd->name == name && cmd->label);
        FUZZ_CHECK(cmd->shortcut.kind >= SHORTCUT_NONE && cmd->shortcut.kind <= SHORTCUT_FKEY);
    }
    for (const auto &[id, item] : t.itemsbyid) {
        FUZZ_CHECK(item->id == id && item->menu && item->command);
        FUZZ_CHECK(jmenu_position(item->menu, item) > 0);
    }
}

} // namespace

void fuzz_target_setup() {
    folder_name = fuzz_tempfolder_name();
    in_name = "vek_fuzz_interface_" + std::to_string(getpid()) + ".json";
    jmenu_init();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_CHECK(fuzz_write_file(folder_name + "/" + in_name, data, size));
    jmenu_reset();
    const long errors = fuzz_errors_posted();
    const t_atom_long result = jmenu_interface_fromfile(in_name.c_str(), path_tempfolder());
    if (result != 0)
        FUZZ_CHECK(jmenu_interface_dictionary() == nullptr && errors_since(errors) == 1);
    check_tables();
    jmenu_buildaccelerators();
    return 0;
}
