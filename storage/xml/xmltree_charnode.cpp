// XML character nodes: the data of text, comment and CDATA nodes and its edits.
#include "storage/xml/xmltree_internal.h"

#include <algorithm>
#include <cstring>

#include "runtime/host/sysmem.h"
#include "vek_sysmem.h"

namespace {

// Bytes a data block starts with: the parser hands a line break and the indentation after it
// over in two pieces, which then share one block.
constexpr size_t kFirstCapacity = 32;

// Passing this check guarantees at least one byte, so substringdata can use c_length - 1 as a
// valid upper bound.
bool has_data(const t_xmltree_charnode *x) {
    return x && x->c_data && x->c_length > 0;
}

// Replaces the data by the bytes of before, middle and after (any may be empty).
t_errcode splice(t_xmltree_charnode *x, t_atom_long offset, t_atom_long removed, const char *text) {
    t_ptr_int inserted = text ? static_cast<t_ptr_int>(std::strlen(text)) : 0;
    t_ptr_int length = x->c_length - removed + inserted;
    if (length > kXmlDataMax) return VEK_ERR_GENERIC;
    // The result is built in a new block before the old one is freed, so a failed allocation
    // leaves the node unchanged and text may even point into the old data. With "abcdef", offset
    // 2, removed 3 and text "XY", length is 6 - 3 + 2 = 5.
    auto *block = static_cast<char *>(sysmem_newptr(static_cast<size_t>(length) + 1));
    if (!block) return VEK_ERR_GENERIC;
    if (offset > 0) std::memcpy(block, x->c_data, static_cast<size_t>(offset));
    if (inserted) std::memcpy(block + offset, text, static_cast<size_t>(inserted));
    // In the same example the tail is 6 - 2 - 3 = 1 byte, the "f", giving "abXYf".
    t_atom_long tail = x->c_length - offset - removed;
    if (tail > 0)
        std::memcpy(block + offset + inserted, x->c_data + offset + removed,
                    static_cast<size_t>(tail));
    block[length] = 0;
    sysmem_freeptr(x->c_data);
    x->c_data = block;
    x->c_length = static_cast<t_atom_long>(length);
    return VEK_ERR_NONE;
}

// An offset equal to the length is valid: it is the end position, where an insertion appends.
bool offset_valid(const t_xmltree_charnode *x, t_atom_long offset) {
    return offset >= 0 && offset <= x->c_length;
}

} // namespace

t_errcode xmltree_charnode_appendlen(t_xmltree_charnode *x, const char *text, t_ptr_int len) {
    if (!x) return VEK_ERR_GENERIC;
    if (!text || len <= 0) return VEK_ERR_NONE;
    // Comparing against the room left avoids forming a sum that could overflow.
    if (len > kXmlDataMax - x->c_length) return VEK_ERR_GENERIC;
    auto need = static_cast<size_t>(x->c_length + len + 1);
    size_t capacity = sysmem_ptrsize(x->c_data);
    if (capacity < need) {
        // Doubling keeps a run of small appends from reallocating every time: 30 bytes in a
        // 32-byte block plus 5 more need 36 and get 64.
        size_t grown = std::max({need, capacity * 2, kFirstCapacity});
        auto *block = static_cast<char *>(sysmem_growptr(x->c_data, grown));
        if (!block) return VEK_ERR_GENERIC;
        x->c_data = block;
    }
    std::memcpy(x->c_data + x->c_length, text, static_cast<size_t>(len));
    x->c_length += static_cast<t_atom_long>(len);
    // The terminator is written here because text is taken by length and need not end in a zero
    // byte.
    x->c_data[x->c_length] = 0;
    return VEK_ERR_NONE;
}

char *xmltree_charnode_substringdata(t_xmltree_charnode *x, t_atom_long offset, t_atom_long count) {
    if (!has_data(x)) return nullptr;
    // Out-of-range requests are clamped instead of refused: on "hello", offset 9 and count 3
    // become 4 and 1, giving "o". The caller owns the returned block.
    offset = std::clamp<t_atom_long>(offset, 0, x->c_length - 1);
    count = std::clamp<t_atom_long>(count, 0, x->c_length - offset);
    auto *block = static_cast<char *>(sysmem_newptr(static_cast<size_t>(count) + 1));
    if (!block) return nullptr;
    std::memcpy(block, x->c_data + offset, static_cast<size_t>(count));
    block[count] = 0;
    return block;
}

t_errcode xmltree_charnode_appenddata(t_xmltree_charnode *x, const char *text) {
    if (!x) return VEK_ERR_GENERIC;
    return text ? xmltree_charnode_appendlen(x, text, static_cast<t_ptr_int>(std::strlen(text)))
                : VEK_ERR_NONE;
}

t_errcode xmltree_charnode_insertdata(t_xmltree_charnode *x, t_atom_long offset, const char *text) {
    if (!x || !offset_valid(x, offset)) return VEK_ERR_GENERIC;
    return text && *text ? splice(x, offset, 0, text) : VEK_ERR_NONE;
}

t_errcode xmltree_charnode_deletedata(t_xmltree_charnode *x, t_atom_long offset,
                                      t_atom_long count) {
    if (!x || !offset_valid(x, offset)) return VEK_ERR_GENERIC;
    // A count past the end removes up to the end, and a negative one removes nothing.
    count = std::clamp<t_atom_long>(count, 0, x->c_length - offset);
    return count ? splice(x, offset, count, nullptr) : VEK_ERR_NONE;
}

t_errcode xmltree_charnode_replacedata(t_xmltree_charnode *x, t_atom_long offset, t_atom_long count,
                                       const char *text) {
    // Deleting first closes the gap, so the same offset is still valid and marks where the new
    // text goes: "abcdef" becomes "abf", then "abXYf".
    t_errcode r = xmltree_charnode_deletedata(x, offset, count);
    return r == VEK_ERR_NONE ? xmltree_charnode_insertdata(x, offset, text) : r;
}
