// DataViewComponent and its cell components: the client's answers a cell asks for beyond its
// value and text (menus, units, file types, filter, description, icon, text colour and style,
// indent) and the client's "modal" attribute around a modal editor.
#include "runtime/host/nativecall.h"
#include "ui/dataview/datatablecomponent.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/dataview/jdataview_internal.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The components are fractions from 0 to 1. The unnamed namespace keeps this apart from the
// function of the same name used for painting.
juce::Colour colour_of(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

} // namespace

// The client fills in the object whose font is to be changed. The panel opens only if there is
// one, but the extra memory is ours to free either way.
void DataViewComponent::showFontPanel() {
    if (!jdataview_clientmethod(x_, gensym("getfonttarget"))) return;
    t_object *target = nullptr;
    t_symbol *attribute = nullptr;
    void *extra = nullptr;
    object_method(x_->client, gensym("getfonttarget"), &target, &attribute, &extra);
    if (extra) sysmem_freeptr(extra);
    if (target) fontcell_showpanel(target);
}

// A false means that the client was not asked, a true that it was, even if the menu came back
// empty. Entries are added to out, so the caller should pass an empty one. Both arrays become ours
// and are freed after copying.
bool DataViewComponent::getCellMenu(t_jdataview_section *section, int row, int columnId,
                                    t_cellmenu &out) {
    t_symbol *colname = nullptr;
    t_rowid id = 0;
    if (!cellmessage(gensym("getcellmenu"), section, row, columnId, &colname, &id)) return false;
    t_atom_long count = 0;
    t_atom *atoms = nullptr;
    char *enable = nullptr;
    // Set before the call, so -1 remains as "nothing ticked" if the client does not choose an
    // entry.
    out.ticked = -1;
    object_method(x_->client, gensym("getcellmenu"), colname, id, &count, &atoms, &enable,
                  &out.ticked);
    for (t_atom_long i = 0; atoms && i < count; ++i) {
        out.atoms.push_back(atoms[i]);
        // The enable array is optional; without it every entry is enabled. With it, it must hold
        // one byte per atom, as both are read with the same index.
        out.enabled.push_back(!enable || enable[i] != 0);
    }
    if (atoms) sysmem_freeptr(atoms);
    if (enable) sysmem_freeptr(enable);
    return true;
}

// Null entries are left out, so the result can be shorter than the client's count, and its indices
// need not match the client's. The array is freed here, the symbols are not.
std::vector<t_symbol *> DataViewComponent::getCellUnitSyms(t_jdataview_section *section, int row,
                                                           int columnId) {
    t_symbol *colname = nullptr;
    t_rowid id = 0;
    std::vector<t_symbol *> out;
    if (!cellmessage(gensym("getcellunitsyms"), section, row, columnId, &colname, &id)) return out;
    t_atom_long count = 0;
    t_symbol **syms = nullptr;
    object_method(x_->client, gensym("getcellunitsyms"), colname, id, &count, &syms);
    for (t_atom_long i = 0; syms && i < count; ++i)
        if (syms[i]) out.push_back(syms[i]);
    if (syms) sysmem_freeptr(syms);
    return out;
}

// Unlike the menu and unit arrays, this one may stay the client's: it is freed only if the client
// sets owned, which starts as 0. A client can thus hand out a static table.
std::vector<t_fourcc> DataViewComponent::getCellFileTypes(t_jdataview_section *section, int row,
                                                          int columnId) {
    t_symbol *colname = nullptr;
    t_rowid id = 0;
    std::vector<t_fourcc> out;
    if (!cellmessage(gensym("getcellfiletypes"), section, row, columnId, &colname, &id)) return out;
    t_atom_long count = 0;
    t_fourcc *types = nullptr;
    char owned = 0;
    object_method(x_->client, gensym("getcellfiletypes"), colname, id, &count, &types, &owned);
    for (t_atom_long i = 0; types && i < count; ++i)
        out.push_back(types[i]);
    if (types && owned) sysmem_freeptr(types);
    return out;
}

// The answer is a symbol, which is not freed. A null answer and a client without the method both
// give an empty string.
juce::String DataViewComponent::getCellFilterVal(t_jdataview_section *section, int row,
                                                 int columnId) {
    t_symbol *colname = nullptr;
    t_rowid id = 0;
    if (!cellmessage(gensym("getcellfilterval"), section, row, columnId, &colname, &id)) return {};
    auto *s =
        static_cast<t_symbol *>(object_method(x_->client, gensym("getcellfilterval"), colname, id));
    return s ? juce::String::fromUTF8(s->s_name) : juce::String();
}

// The client hands over the memory of the text, so it is copied into a juce::String before being
// freed.
juce::String DataViewComponent::getCellDescription(t_jdataview_section *section, int row,
                                                   int columnId) {
    t_symbol *colname = nullptr;
    t_rowid id = 0;
    if (!cellmessage(gensym("getcelldescription"), section, row, columnId, &colname, &id))
        return {};
    char *text = nullptr;
    object_method(x_->client, gensym("getcelldescription"), colname, id, &text);
    juce::String out = text ? juce::String::fromUTF8(text) : juce::String();
    if (text) sysmem_freeptr(text);
    return out;
}

// destroy tells the caller whether it must dispose of the surface. It is set to false before
// anything can return, and becomes true only for an icon that exists and that the client marked as
// given away.
t_jsurface *DataViewComponent::getCellIcon(t_jdataview_section *section, int row, int columnId,
                                           bool *destroy) {
    t_symbol *colname = nullptr;
    t_rowid id = 0;
    char owned = 0;
    *destroy = false;
    if (!cellmessage(gensym("getcellicon"), section, row, columnId, &colname, &id)) return nullptr;
    auto *icon = static_cast<t_jsurface *>(
        object_method(x_->client, gensym("getcellicon"), colname, id, &owned));
    *destroy = icon && owned;
    return icon;
}

// The column has to be tested first, as the message name is read from it. Opaque black is returned
// if the column is unknown or the client gives no colour, the same default as in paintCell().
juce::Colour DataViewComponent::getCellTextColour(t_jdataview_section *section, int row,
                                                  int columnId) {
    t_jcolumn *col = jdataview_getcolumnbyid(x_, columnId);
    t_symbol *colname = nullptr;
    t_rowid id = 0;
    t_jrgba colour = {0, 0, 0, 1};
    if (col && cellmessage(col->celltextcolormsg, section, row, columnId, &colname, &id))
        object_method(x_->client, col->celltextcolormsg, colname, id, &colour);
    return colour_of(colour);
}

int DataViewComponent::getCellTextStyle(t_jdataview_section *section, int row, int columnId) {
    t_jcolumn *col = jdataview_getcolumnbyid(x_, columnId);
    t_symbol *colname = nullptr;
    t_rowid id = 0;
    // The method fills in two values; the second has to be passed but is not used. A style of 0,
    // plain text, is the default.
    t_atom_long style = 0, unused = 0;
    if (col && cellmessage(col->celltextstylemsg, section, row, columnId, &colname, &id))
        object_method(x_->client, col->celltextstylemsg, colname, id, &style, &unused);
    return static_cast<int>(style);
}

int DataViewComponent::getCellIndent(t_jdataview_section *section, int row, int columnId) {
    t_jcolumn *col = jdataview_getcolumnbyid(x_, columnId);
    t_symbol *colname = nullptr;
    t_rowid id = 0;
    // A spacing of 0 makes any level come out as 0, so the client is not asked at all.
    if (!col || col->indentspacing == 0 ||
        !cellmessage(gensym("getcellindentlevel"), section, row, columnId, &colname, &id))
        return 0;
    auto level = reinterpret_cast<t_ptr_int>(
        object_method(x_->client, gensym("getcellindentlevel"), colname, id));
    // Pixels, with the fraction dropped: a spacing of 7.5 at level 3 is 22.5 and gives 22.
    return static_cast<int>(col->indentspacing * static_cast<double>(level));
}

// Looks at the column only: a true means that a paint message is named, not that the client has a
// method for it. paintCell() checks that separately.
bool DataViewComponent::hasCustomPaint(int columnId) const {
    t_jcolumn *col = jdataview_getcolumnbyid(x_, columnId);
    return col && col->custompaint && col->custompaint != gensym("");
}

// Clients without a "modal" attribute are left alone, so it can be called around any modal editor.
// Each call with true needs a later one with false, as nothing here resets the attribute.
void DataViewComponent::setClientModal(bool modal) {
    if (x_->client && object_attr_get(x_->client, gensym("modal")))
        object_attr_setlong(x_->client, gensym("modal"), modal ? 1 : 0);
}
