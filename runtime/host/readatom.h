// atom tokenisers, for the host: the file-text mode.
#pragma once

#include <atomic>

// While set, every tokenising call uses the file-text tokeniser (old-format patcher text).
// Whoever sets it around a parse restores the previous value afterwards.
extern std::atomic<bool> readatom_filemode;
