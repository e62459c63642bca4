// platform_elfsection.h: the bytes of one named section of an ELF file, read as data without
// loading or running the file.
#pragma once

#include <cstddef>
#include <string>

// Sections larger than this are refused.
constexpr size_t kElfSectionMax = 1 << 20;

// True with the section's bytes in *out; false when the file cannot be read, is not ELF, has no
// such section with contents, or the section is larger than kElfSectionMax.
bool elfsection_readfile(const char *fullname, const char *section, std::string *out);
// The same for an ELF image held in memory.
bool elfsection_readmemory(const void *data, size_t size, const char *section, std::string *out);
