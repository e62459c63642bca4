// arrow probe: a runtime-area source that includes one header, named by VEK_PROBE_HEADER. The
// build tests compile it across a drawn arrow, which must build, and across one not drawn, which
// must not.
#include VEK_PROBE_HEADER
