// application font stand-ins: no font table yet, every number names the default family.
#include "app/fontinfo.h"
#include "vek_symbol.h"

t_symbol *fontinfo_getname(short) {
    return gensym("Arial");
}
