// Drag descriptions: any text a drop carries (another program's drop among them) names either a
// live drag this process made or none; a text naming no live drag is never followed.
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "patcher/jdrag.h"
#include "vek_object.h"

namespace {

t_jdrag *g_live = nullptr;

} // namespace

void fuzz_target_setup() {
    jdrag_initclass();
    g_live = jdrag_new();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    t_jdrag *found = jdrag_fromstring(text.c_str());
    FUZZ_CHECK(!found || found == g_live);
    if (found) FUZZ_CHECK(jdrag_getobject(found, 0) == nullptr);
    std::string live = jdrag_tostring(g_live);
    FUZZ_CHECK(jdrag_fromstring(live.c_str()) == g_live);
    return 0;
}
