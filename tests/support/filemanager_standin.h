// filemanager_standin.h: a recording program in place of the desktop's file manager: the
// "workspace" objects start it (through $VEK_FILEMANAGER) and it writes its arguments, one a line,
// to a file the test reads once it is complete.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/env_scope.h"
#include "tests/support/eventually.h"
#include "tests/support/temp_folder.h"

class FileManagerStandin {
  public:
    FileManagerStandin()
        : script_(folder_.full("filemanager")), scope_("VEK_FILEMANAGER", script_) {
        // Written aside and renamed, so that a reader sees the whole list or none.
        folder_.write("filemanager", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\" && mv "
                                     "\"$0.part\" \"$0.args\"\n");
        std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
    }

    // The arguments of the last start, one a line; empty when none came within the wait.
    std::string arguments() const {
        if (!eventually([&] { return folder_.exists("filemanager.args"); })) return {};
        return folder_.read("filemanager.args");
    }

  private:
    TempFolder folder_;
    std::string script_;
    EnvScope scope_;
};
