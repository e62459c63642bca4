// XML benchmarks: "readbuffer" of a 1 MB reference page into a document, beside expat with
// handlers that do nothing parsing the same text.
#include <benchmark/benchmark.h>

#include <expat.h>

#include <string>

#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_xmltree.h"

namespace {

constexpr size_t kPageBytes = 1024 * 1024;

// A reference page of an object class: metadata, then methods and attributes each with their
// arguments, digest and a description of several lines with inline markup.
std::string make_page() {
    std::string page = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n\n"
                       "<refpage name=\"metro\" category=\"timing\">\n"
                       "\t<digest>Output a bang at regular intervals</digest>\n"
                       "\t<metadatalist>\n\t\t<metadata name=\"tag\">timing</metadata>\n"
                       "\t</metadatalist>\n\t<methodlist>\n";
    // The size is tested before each append, so the last method is written whole and the page ends
    // past 1,048,576 bytes by less than one method plus the closing tags.
    for (int i = 0; page.size() < kPageBytes; i++) {
        // The running number goes into the name, the id, the digest and the description, so the
        // methods differ: message0, message1 and so on.
        std::string n = std::to_string(i);
        page += "\t\t<method name=\"message" + n +
                "\">\n\t\t\t<arglist>\n"
                "\t\t\t\t<arg name=\"interval\" type=\"float\" optional=\"0\" id=\"" +
                n +
                "\" />\n\t\t\t</arglist>\n"
                "\t\t\t<digest>Set the interval &amp; start number " +
                n +
                "</digest>\n"
                "\t\t\t<description>\n\t\t\t\tThe <m>message" +
                n +
                "</m> message sets the "
                "time between outputs in milliseconds.\n\t\t\t\tA <b>zero</b> or negative "
                "interval &lt; 1 stops the object.\n\t\t\t</description>\n"
                "\t\t\t<!-- reviewed -->\n\t\t</method>\n";
    }
    page += "\t</methodlist>\n</refpage>\n";
    return page;
}

// Built on the first call and kept for the process. Both benchmarks fetch it before their loops,
// so building the text is not timed and both parse the same bytes.
const std::string &page() {
    static const std::string text = make_page();
    return text;
}

void BM_XmlReadbuffer(benchmark::State &state) {
    const std::string &text = page();
    for (auto _ : state) {
        // Each round reads into a new document, and making it stays outside the timed part.
        state.PauseTiming();
        auto *doc = static_cast<t_xmltree_document *>(
            object_new(gensym("nobox"), gensym("xmltree_document")));
        state.ResumeTiming();
        t_errcode r =
            xmltree_document_readbuffer(doc, text.data(), static_cast<t_ptr_int>(text.size()));
        benchmark::DoNotOptimize(r);
        state.PauseTiming(); // freeing the tree is not reading
        object_free(doc);
        state.ResumeTiming();
    }
    // The byte total over the timed part gives a throughput that can be compared with the peer's.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_XmlReadbuffer)->Unit(benchmark::kMillisecond);

// The signatures are those expat asks for, so one function can serve several events: section ends
// a doctype and both starts and ends a CDATA section, and characters takes character data as well
// as what falls to the default handler.
void start(void *, const XML_Char *, const XML_Char **) {}
void end(void *, const XML_Char *) {}
void characters(void *, const XML_Char *, int) {}
void comment(void *, const XML_Char *) {}
void decl(void *, const XML_Char *, const XML_Char *, int) {}
void instruction(void *, const XML_Char *, const XML_Char *) {}
void section(void *) {}
void doctype_start(void *, const XML_Char *, const XML_Char *, const XML_Char *, int) {}

// The peer: expat alone, every handler the reader sets doing nothing.
void BM_XmlExpatEmptyHandlers(benchmark::State &state) {
    const std::string &text = page();
    for (auto _ : state) {
        // Creating and freeing the parser is timed here, whereas BM_XmlReadbuffer leaves out
        // making and freeing its document.
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_SetXmlDeclHandler(p, decl);
        XML_SetElementHandler(p, start, end);
        // Setting this handler also stops expat from expanding internal entities. The page uses
        // just the predefined &amp; and &lt;, which still arrive as character data.
        XML_SetDefaultHandler(p, characters);
        XML_SetCharacterDataHandler(p, characters);
        XML_SetCommentHandler(p, comment);
        XML_SetDoctypeDeclHandler(p, doctype_start, section);
        XML_SetCdataSectionHandler(p, section, section);
        XML_SetProcessingInstructionHandler(p, instruction);
        // XML_TRUE marks this as the last piece, so expat finishes the document in one call. The
        // length fits an int, as the page is little more than 1 MB.
        XML_Status r = XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE);
        benchmark::DoNotOptimize(r);
        XML_ParserFree(p);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_XmlExpatEmptyHandlers)->Unit(benchmark::kMillisecond);

} // namespace
