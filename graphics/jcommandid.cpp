// command ids: the toolkit's standard ids for the editing commands of the same names.
#include "graphics/jcommandid.h"

#include <cstring>
#include <juce_gui_basics/juce_gui_basics.h>

t_atom_long jcommand_standardcommandid(t_symbol *command) {
    namespace ids = juce::StandardApplicationCommandIDs;
    static constexpr struct {
        const char *name;
        int id;
    } kCommands[] = {{"cut", ids::cut},     {"copy", ids::copy},
                     {"paste", ids::paste}, {"selectall", ids::selectAll},
                     {"undo", ids::undo},   {"redo", ids::redo}};
    if (!command || !command->s_name) return 0;
    for (const auto &entry : kCommands)
        if (std::strcmp(entry.name, command->s_name) == 0) return entry.id;
    return 0;
}
