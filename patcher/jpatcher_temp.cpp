// the temp box stack (mark bits in the boxes' mark words, so passes may nest) and the batched
// box redraws the patcher's redraw queue element flushes.
#include <unordered_map>

#include "patcher/jboxes_internal.h"
#include "vek_atom.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_symbol.h"

namespace {

void request(t_jbox *b, char code) {
    if (!b) return;
    b->b_redrawrequest = code;
    t_jpatcher *x = b->b_patcher;
    if (!x) return;
    if (x->p_updatequeue) object_method(x->p_updatequeue, JSYM("set"));
}

// The mark word's top bit is the export flag: passes nest kTempDepth deep. A pass pushed past
// that is refused (it marks, clears and finds nothing) and counted here, main thread only, so
// that its pop leaves the passes below it open.
constexpr int kTempDepth = 31;
constexpr t_atom_long kLastTempBit = static_cast<t_atom_long>(1) << (kTempDepth - 1);
static_assert((kLastTempBit & kExportMark) == 0 && kLastTempBit << 1 == kExportMark);
std::unordered_map<t_jpatcher *, int> g_refused;

bool refused(t_jpatcher *x) {
    return !g_refused.empty() && g_refused.count(x);
}

} // namespace

void jpatcher_box_pushtemp(t_jpatcher *x) {
    if (!x) return;
    if (!x->p_tempmask) {
        g_refused.erase(x); // an outermost pass: nothing refused is still open
        x->p_tempmask = 1;
    } else if (x->p_tempmask == kLastTempBit) {
        postbug("jpatcher_box_pushtemp: more than %d nested passes; this one marks nothing",
                kTempDepth);
        ++g_refused[x];
    } else {
        x->p_tempmask <<= 1;
    }
}

void jpatcher_box_poptemp(t_jpatcher *x) {
    if (!x) return;
    if (refused(x)) {
        if (--g_refused[x] == 0) g_refused.erase(x);
        return;
    }
    x->p_tempmask >>= 1;
}

bool jpatcher_box_opentemp(t_jpatcher *x) {
    if (!x) return false;
    const t_atom_long outer = x->p_tempmask;
    jpatcher_box_pushtemp(x);
    if (x->p_tempmask == outer) { // nested too deep: the pass was refused
        jpatcher_box_poptemp(x);
        return false;
    }
    jpatcher_box_cleartemp(x);
    return true;
}

void jpatcher_box_cleartemp(t_jpatcher *x) {
    if (!x || refused(x)) return;
    for (t_jbox *b : jpatcher_boxes(x))
        b->b_mark &= ~x->p_tempmask;
}

void jpatcher_box_marktemp(t_atom_long argc, t_atom *argv, t_jpatcher *x) {
    if (!x || !x->p_tempmask) {
        postbug("jpatcher_box_marktemp: not inside jpatcher_box_pushtemp!");
        return;
    }
    if (refused(x)) return;
    for (t_atom_long i = 0; argv && i < argc; ++i)
        if (t_jbox *b = jpatcher_atomtobox(x, argv + i)) b->b_mark |= x->p_tempmask;
}

t_atom_long jpatcher_box_istemp(t_jbox *b, t_jpatcher *x) {
    return b && x && !refused(x) ? b->b_mark & x->p_tempmask : 0;
}

void jpatcher_box_markexport(t_atom_long argc, t_atom *argv, t_jpatcher *x) {
    for (t_atom_long i = 0; x && argv && i < argc; ++i)
        if (argv[i].a_type == ATOM_OBJ)
            if (t_jbox *b = jpatcher_atomtobox(x, argv + i)) b->b_mark |= kExportMark;
}

void jpatcher_box_clearexport(t_jbox *b) {
    if (b) b->b_mark &= ~kExportMark;
}

void jpatcher_box_countexport(t_jbox *b, t_atom_long *count) {
    if (b && count && (b->b_mark & kExportMark)) ++*count;
}

void jbox_redraw(t_jbox *b) {
    request(b, 2);
}

void jbox_redrawcontents(t_jbox *b) {
    request(b, 3);
}

void jpatcher_flushboxredraws(t_jpatcher *x) {
    if (!x) return;
    for (t_jbox *b : jpatcher_boxes(x)) {
        char code = b->b_redrawrequest;
        if (!code) continue;
        b->b_redrawrequest = 0;
        jpatcher_boxnotify(b, code & 1 ? JSYM("redrawcontents") : JSYM("redraw"), x);
    }
}
