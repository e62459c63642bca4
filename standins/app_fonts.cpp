// application font stand-ins: no font table and no font map yet; every number names the default
// family, no name has a number and no name is mapped.
#include "app/fontinfo.h"
#include "vek_symbol.h"

t_symbol *fontinfo_getname(short) {
    return gensym("Arial");
}

short fontinfo_getnumber(t_symbol *) {
    return -1;
}

t_symbol *fontmap_getmapping(t_symbol *name, long *mapped) {
    if (mapped) *mapped = 0;
    return name;
}
