// jpopupmenu_internal.h: the popup menu record.
#pragma once

#include <memory>

#include "graphics/jpopupmenu.h"

struct _jpopupmenu {
    std::unique_ptr<JPopupMenuLookAndFeel> lookAndFeel; // made on first need; outlives the menu
    juce::PopupMenu menu;
    bool separatorPending = false; // drawn before the next item, so never last nor doubled
};
