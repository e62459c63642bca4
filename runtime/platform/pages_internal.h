// pages_internal.h: memory taken from the system by whole pages, for big tables kept a long
// time. A range of a large page or more is backed by large pages, so that a table spread over
// many megabytes costs fewer misses of the processor's address cache. The leak checker does not
// look inside such ranges for pointers: what they point to must be held elsewhere too.
#pragma once

#include <cstddef>

namespace platform_pages {

// The size of a large page, and of the alignment a heap block needs to be backed by them.
constexpr size_t kLargePage = size_t{1} << 21;
// The size of a page.
constexpr size_t kPage = size_t{1} << 12;

// Zeroed memory of at least the given size; null when the system has none left.
void *pages_new(size_t bytes);
// Zeroed memory of up to a large page, aligned to align (a power of two up to a large page),
// cut from regions of large pages for pieces kept for the life of the process: a piece costs
// nothing until it is touched, and one fault brings in a large page of pieces. Null when the
// system has none left.
void *pages_carve(size_t bytes, size_t align);
// Gives the system the whole pages of the carving regions that no piece took; they read as
// zeros, as fresh ones, when a later piece is cut from them.
void pages_carve_releaseunused();
// Gives the heap's free memory at its top and in its free blocks back to the system.
void pages_trim_heap();
// Gives a range from pages_new back to the system (the same size).
void pages_free(void *p, size_t bytes);
// Asks for large pages behind a range of whole large pages from the heap, when it is one.
void pages_prefer_large(void *p, size_t bytes);
// Gives the memory of a range from pages_new back to the system while its addresses stay
// readable: a thread that still reads it reads zeros.
void pages_release(void *p, size_t bytes);

} // namespace platform_pages
