// box inlets and outlets: the box's chains follow its object's, the rectangle of each inlet and
// outlet within the box, the cached drawing x of each, the object an object box attaches, and
// the order of an outlet's connections by the places of their inlets.
#include <algorithm>
#include <cmath>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "runtime/host/inout.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

t_object *owner_of(t_jbox *b) {
    return b->b_firstin ? b->b_firstin : &b->b_ob;
}

// The first inlet record of the box's chain (after the firstin object), or null.
t_inlet *chain_head(t_jbox *b) {
    return inlet_nth(owner_of(b), 1);
}

t_atom_long chain_length(t_jbox *b) {
    t_atom_long n = 0;
    for (t_inlet *i = chain_head(b); i; i = i->i_next)
        ++n;
    return n;
}

// The cached drawing x of the box's inlets then outlets (the inlet count, then one long per
// inlet and per outlet), held in the box record's first reserved word from the first layout
// until the box base is freed; the word then holds kNoCache, so a layout met while the box is
// being freed caches nothing.
using t_ioletx = std::vector<t_atom_long>;
char g_nocache; // its address marks a freed box base
void *const kNoCache = &g_nocache;

t_ioletx *cached_x(t_jbox *b) {
    void *held = b->b_reserved[0];
    return held && held != kNoCache ? static_cast<t_ioletx *>(held) : nullptr;
}

// The cache, laid out again when a change emptied it; null while the box base is freed.
const t_ioletx *laid_out_x(t_jbox *b) {
    if (b->b_reserved[0] == kNoCache) return nullptr;
    t_ioletx *xs = cached_x(b);
    if (xs && !xs->empty()) return xs;
    if (!xs) {
        xs = new t_ioletx;
        b->b_reserved[0] = xs;
    }
    t_atom_long ins = jbox_countinlets(b), outs = jbox_countoutlets(b);
    xs->assign(static_cast<size_t>(1 + ins + outs), 0);
    (*xs)[0] = ins;
    for (t_atom_long i = 0; i < ins + outs; ++i) {
        t_rect r{};
        bool outlet = i >= ins;
        jbox_getioletrect(b, nullptr, outlet ? i - ins : i, &r, nullptr, outlet);
        (*xs)[static_cast<size_t>(1 + i)] = static_cast<t_atom_long>(r.x);
    }
    return xs;
}

// The x of the receiver of a connection in its patcher: an inlet record's box x plus the
// inlet's drawing x, or the box itself for its object (inlet 0); (0, 0) with no box.
struct Place {
    double x = 0, y = 0;
};

Place place_of(t_object *receiver) {
    bool isinlet = inlet_isinlet(receiver);
    t_object *owner = isinlet ? reinterpret_cast<t_inlet *>(receiver)->i_owner : receiver;
    t_object *found = nullptr;
    if (object_obex_lookup(owner, JSYM("#B"), &found) != VEK_ERR_NONE || !found) return {};
    auto *box = reinterpret_cast<t_jbox *>(found);
    Place p{box->b_patching_rect.x, box->b_patching_rect.y};
    if (!isinlet) return p;
    for (t_atom_long i = 0;; ++i) {
        void *in = jbox_getinlet(box, i);
        if (!in) break;
        if (in == receiver) {
            p.x += static_cast<double>(jbox_ioletx(box, i, 0));
            break;
        }
    }
    return p;
}

// Whether a new record at a goes before the placed record at b.
bool exceeds(const Place &a, const Place &b) {
    if (a.x == b.x) return a.y > b.y;
    return std::trunc(a.x - b.x) >= 1; // nearly equal x keeps the earlier order
}

} // namespace

t_atom_long jbox_countinlets(t_jbox *b) {
    return b ? (b->b_drawfirstin ? 1 : 0) + chain_length(b) : 0;
}

t_atom_long jbox_countoutlets(t_jbox *b) {
    return b ? outlet_count(owner_of(b)) : 0;
}

void *jbox_getinlet(t_jbox *b, t_atom_long n) {
    if (!b || n < 0) return nullptr;
    if (b->b_drawfirstin) {
        if (n == 0) return owner_of(b);
        --n;
    }
    t_inlet *i = chain_head(b);
    while (i && n-- > 0)
        i = i->i_next;
    return i;
}

void *jbox_getoutlet(t_jbox *b, t_atom_long n) {
    return b && n >= 0 ? outlet_nth(owner_of(b), n) : nullptr;
}

void jbox_updateiolets(t_jbox *b) {
    if (!b) return;
    if (b->b_firstin && b->b_firstin != &b->b_ob) {
        b->b_ob.o_inlet = inlet_nth(b->b_firstin, 1);
        b->b_ob.o_outlet = b->b_firstin->o_outlet;
    }
    jbox_layoutiolets(b);
}

// The layout is made when first asked for, not with every box: most boxes never draw.
void jbox_layoutiolets(t_jbox *b) {
    if (t_ioletx *xs = b ? cached_x(b) : nullptr) xs->clear();
}

void jbox_dropioletx(t_jbox *b) {
    delete cached_x(b);
    b->b_reserved[0] = kNoCache;
}

t_atom_long jbox_ioletx(t_jbox *b, t_atom_long n, t_atom_long is_outlet) {
    if (const t_ioletx *xs = b ? laid_out_x(b) : nullptr) {
        t_atom_long at = 1 + (is_outlet ? xs->front() : 0) + n;
        if (n >= 0 && at < static_cast<t_atom_long>(xs->size()))
            return (*xs)[static_cast<size_t>(at)];
    }
    t_rect r{};
    return jbox_getioletrect(b, nullptr, n, &r, nullptr, is_outlet) == 0
               ? static_cast<t_atom_long>(r.x)
               : 0;
}

void jbox_attachobject(t_jbox *b) {
    if (!b) return;
    jbox_redraw(b);
    b->b_drawfirstin = 0;
    b->b_firstin = *objectcreator_newestslot();
    b->b_ob.o_inlet = nullptr;
    b->b_ob.o_outlet = nullptr;
    t_object *o = b->b_firstin;
    if (!o) return;
    if (method imbed = zgetfn(o, JSYM("imbed"))) {
        imbed(o, b);
        return;
    }
    b->b_drawfirstin = object_class(o)->c_noinlet ? 0 : 1;
    jbox_updateiolets(b);
}

void outlet_sortconnections(t_outlet *x) {
    if (!x) return;
    ConnectionsLock lock(x); // no send walks the list while it is re-linked
    if (!x->o_connections) return;
    if (!x->o_connections->d_next) { // one connection: its order is already the sorted one
        x->o_connections->d_prev = nullptr;
        x->o_cache1 = x->o_cache2 = 0;
        return;
    }
    std::vector<std::pair<t_dll *, Place>> sorted;
    for (t_dll *c = x->o_connections; c; c = c->d_next) {
        Place p = place_of(c->d_receiver);
        auto at = std::find_if(sorted.begin(), sorted.end(),
                               [&p](const auto &placed) { return exceeds(p, placed.second); });
        sorted.insert(at, {c, p});
    }
    for (size_t i = 0; i < sorted.size(); ++i) {
        sorted[i].first->d_prev = i > 0 ? sorted[i - 1].first : nullptr;
        sorted[i].first->d_next = i + 1 < sorted.size() ? sorted[i + 1].first : nullptr;
    }
    x->o_connections = sorted.front().first;
    x->o_cache1 = x->o_cache2 = 0;
}

t_atom_long jbox_getioletrect(t_jbox *b, t_object *view, t_atom_long n, t_rect *rect,
                              double *radius, t_atom_long is_outlet) {
    (void)view;
    if (!b || !rect) return -1;
    t_atom_long count = is_outlet ? jbox_countoutlets(b) : jbox_countinlets(b);
    if (n < 0 || n >= count) return -1;
    t_jpatcher *p = b->b_patcher;
    const double W = p ? p->p_inlettargetwidth : 9.0;
    const double S = p ? p->p_inletscaleratio : 0.85;
    const double M = p ? p->p_inletinset : 0.0;
    const double *dp = p ? p->p_drawingparameters : kDefaultDrawingParameters;
    const double inh = dp[0], inoff = dp[1];
    const double outh = dp[2], outoff = dp[3];
    const double corner = dp[5];
    const double d = b->b_patching_rect.width, h = b->b_patching_rect.height;
    if (radius) *radius = p ? p->p_drawingparameter : 3.0;
    rect->y = is_outlet ? h - outh - outoff : inoff;
    rect->height = is_outlet ? outh : inh;
    double g = W * 0.5 + M;
    double w = W;
    if (count >= 2) {
        w = (d - 2 * g) * S / (static_cast<double>(count) - S);
        if (w > W) w = W;
        if (w < 4) {
            w = 4;
            if (static_cast<double>(count) * 4 > (d - 2 * g) + 4)
                g = std::max((d - static_cast<double>(count - 1) * 4) * 0.5, 0.3 * corner);
        }
    } else if (2 * W + g > d - 3) {
        if ((d - 3) - g >= 3) {
            w = ((d - 3) - g) * 2;
        } else {
            rect->x = d - 6 > 1 ? d - 6 : d * 0.1;
            rect->width = d - 6 > 1 ? 6 : std::min(d * 0.8, g);
            return 0;
        }
    }
    double centre = n == 0 || count < 2
                        ? g
                        : g + (d - 2 * g) * static_cast<double>(n) / static_cast<double>(count - 1);
    rect->x = std::max(centre - w * 0.5, 0.0);
    rect->width = w;
    return 0;
}

const double kDefaultDrawingParameters[kDrawingParameterCount] = {
    3, 0, 3, 0, 0, 1, 0, 146 / 255.0, 146 / 255.0, 146 / 255.0, 1, 1, 1, 1, 0};

void jbox_getdrawparams(t_jbox *b, t_object *view, t_boxdrawparams *params) {
    if (!b || !params) return;
    const bool valid = object_valid(&b->b_ob);
    // A corrupt record's patcher pointer is not followed.
    const t_jpatcher *p = valid ? b->b_patcher : nullptr;
    const double *dp = p ? p->p_drawingparameters : kDefaultDrawingParameters;
    params->d_inletheight = static_cast<float>(dp[0]);
    params->d_inletvoffset = static_cast<float>(dp[1]);
    params->d_outletheight = static_cast<float>(dp[2]);
    params->d_outletvoffset = static_cast<float>(dp[3]);
    params->d_cornersize = static_cast<float>(dp[5]);
    params->d_borderthickness = valid && b->b_outline ? static_cast<float>(dp[6]) : 0.0f;
    params->d_bordercolor = {dp[7], dp[8], dp[9], dp[10]};
    params->d_fillcolor = {dp[11], dp[12], dp[13], dp[14]};
    // The lookup posts for a corrupt record; such a record is not asked.
    method m = zgetfn(&b->b_ob, JSYM("getdrawparams"));
    if (valid && m) m(b, view, params);
}
