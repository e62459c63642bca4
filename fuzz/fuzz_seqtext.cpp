// Sequence texts: any text reads into the sequencer's list, bounded by its messages, as a list
// the sequencer can play; what was read, written as a text and read again, is the same list.
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/seq_checks.h"
#include "objects/creators.h"
#include "objects/seq.h"
#include "vek_binbuf.h"
#include "vek_object.h"
#include "vek_symbol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static auto *x = static_cast<t_seq *>(seq_new(gensym("seq"), 0, nullptr));
    FUZZ_CHECK(x);
    std::string text = fuzz_text(data, size);
    t_binbuf *in = binbuf_new();
    char *p = text.data();
    binbuf_text(in, &p, text.size());
    seq_readtext(x, in, "fuzz");
    std::vector<SeqEvent> first = *x->events;
    FUZZ_CHECK(seqcheck_playable(first, true));
    t_binbuf *out = binbuf_new();
    seq_writetext(x, out);
    seq_readtext(x, out, "fuzz");
    FUZZ_CHECK(seqcheck_same(first, *x->events));
    object_free(in);
    object_free(out);
    return 0;
}
