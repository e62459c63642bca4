// Documentation pages as the documentation window, its search and its folder indexes read them:
// any bytes either give markup or a reason (never both empty), a page for the search or none,
// and an index entry or a private mark; nothing crashes, hangs or posts outside the XML reader.
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "storage/docs/docindex.h"
#include "storage/docs/docmarkup.h"
#include "storage/docs/docsearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    std::string markup, error;
    const bool shown = docmarkup_frompage(bytes.data(), bytes.size(), markup, error);
    FUZZ_CHECK(shown ? error.empty() : !error.empty());
    t_docsearch_page page;
    page.name = "fuzz";
    if (docsearch_readpage(bytes, page)) {
        FUZZ_CHECK(!page.title.empty() && !page.kind.empty());
        docsearch_excerpt(page, "a");
    }
    const std::string head = fuzz_text(data, size).substr(0, kDocindexHeadBytes - 1);
    t_docindex_entry entry{nullptr, nullptr, nullptr};
    docindex_readhead(head, "chapter", "openfile", entry);
    docindex_keyforurl(head.c_str());
    return 0;
}
