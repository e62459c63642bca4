// JSON benchmarks: read and write throughput on a 5 MB patcher-like document (argument 0) and a
// 5 MB array of numbers (argument 1), beside the toolkit's own JSON parser, RapidJSON's and
// simdjson's DOM parsers reading the same texts.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <simdjson.h>

#include <string>
#include <vector>

#include "storage/formats/jsonreader_internal.h"
#include "storage/formats/jsonwriter_internal.h"
#include "vek.h"
#include "vek_dictionary.h"

// The toolkit's parser is measured when the benchmark is built with the toolkit's headers.
#if __has_include(<juce_core/juce_core.h>)
#ifndef JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED
#define JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED 1
#endif
#include <juce_core/juce_core.h>
#define VEK_BENCH_TOOLKIT 1
#endif

namespace {

// Builds a dictionary tree, turns it into text with the project's own writer, and times several
// parsers on that text. The first call of document() for a kind writes a small sample, scales the
// number of units to the target size and keeps the result for the rest of the process; later calls
// return the kept string. The benchmarks fetch it before their timed loops, so building it is not
// counted. The write benchmark runs the other way: it parses the patcher text once, then writes
// the resulting tree over and over.
constexpr size_t kDocumentBytes = 5 * 1024 * 1024;

// Makes one box entry wrapped in a dictionary under "box", with strings, integers, floats and
// arrays mixed so that a parser meets varied values. The wrapper is what the caller receives, and
// the box is reached through it.
t_dictionary *make_box(int i) {
    t_dictionary *box = dictionary_new();
    std::string id = "obj-" + std::to_string(i);
    dictionary_appendstring(box, gensym("id"), id.c_str());
    // Every third box, starting with box 0, is a "message"; the others are "newobj".
    dictionary_appendstring(box, gensym("maxclass"), i % 3 ? "newobj" : "message");
    dictionary_appendlong(box, gensym("numinlets"), 2);
    dictionary_appendlong(box, gensym("numoutlets"), 1);
    t_atom outlettype;
    atom_setobj(&outlettype, string_new("bang"));
    dictionary_appendatoms(box, gensym("outlettype"), 1, &outlettype);
    t_atom rect[4];
    for (int k = 0; k < 4; k++)
        atom_setfloat(&rect[k], 10.5 * (i % 50) + 30 * k);
    dictionary_appendatoms(box, gensym("patching_rect"), 4, rect);
    dictionary_appendstring(box, gensym("text"), ("metro " + std::to_string(i)).c_str());
    dictionary_appendfloat(box, gensym("fontsize"), 12.0);
    t_dictionary *wrapper = dictionary_new();
    dictionary_appenddictionary(wrapper, gensym("box"), box);
    return wrapper;
}

// Joins box i to box i + 1 by the ids that make_box gives them. The indices 0 and 1 stay within
// the one outlet and two inlets declared there.
t_dictionary *make_line(int i) {
    t_atom source[2], destination[2];
    atom_setobj(&source[0], string_new(("obj-" + std::to_string(i)).c_str()));
    atom_setlong(&source[1], 0);
    atom_setobj(&destination[0], string_new(("obj-" + std::to_string(i + 1)).c_str()));
    atom_setlong(&destination[1], 1);
    t_dictionary *line = dictionary_new();
    dictionary_appendatoms(line, gensym("source"), 2, source);
    dictionary_appendatoms(line, gensym("destination"), 2, destination);
    t_dictionary *wrapper = dictionary_new();
    dictionary_appenddictionary(wrapper, gensym("patchline"), line);
    return wrapper;
}

// Needs at least one box, because boxes - 1 is used as a vector size and would go negative at
// zero. Three boxes give two cords, obj-0 to obj-1 and obj-1 to obj-2, so no cord names a box that
// is not in the file.
t_dictionary *make_patcher(int boxes) {
    std::vector<t_atom> box_atoms(boxes), line_atoms(boxes - 1);
    for (int i = 0; i < boxes; i++)
        atom_setobj(&box_atoms[i], make_box(i));
    for (int i = 0; i + 1 < boxes; i++)
        atom_setobj(&line_atoms[i], make_line(i));
    t_dictionary *patcher = dictionary_new();
    dictionary_appendlong(patcher, gensym("fileversion"), 1);
    dictionary_appendatoms(patcher, gensym("boxes"), boxes, box_atoms.data());
    dictionary_appendatoms(patcher, gensym("lines"), boxes - 1, line_atoms.data());
    t_dictionary *top = dictionary_new();
    dictionary_appenddictionary(top, gensym("patcher"), patcher);
    return top;
}

// Returns the text as a string of its own, so the writer can be freed before the return. The
// length comes from the terminating zero, not from a count kept by the writer.
std::string write_text(t_dictionary *d) {
    t_jsonwriter *writer = jsonwriter_new();
    jsonwriter_writedictionary(writer, d);
    t_handle *h = nullptr;
    jsonwriter_getoutput(writer, &h);
    std::string text(h->h_data);
    object_free(writer);
    return text;
}

// A dictionary of the given kind of about kDocumentBytes of text: a patcher, or one array of
// numbers (which measures the scan itself, with almost no objects to make).
enum DocumentKind { PATCHER, NUMBERS };

// Even positions hold integers and odd ones floats, so 0, 1.5, 2, 3.5 and so on; a parser has to
// take both number paths in turn.
t_dictionary *make_numbers(int count) {
    std::vector<t_atom> atoms(count);
    for (int i = 0; i < count; i++) {
        if (i % 2)
            atom_setfloat(&atoms[i], i + 0.5);
        else
            atom_setlong(&atoms[i], i);
    }
    t_dictionary *d = dictionary_new();
    dictionary_appendatoms(d, gensym("numbers"), count, atoms.data());
    return d;
}

t_dictionary *make_document(DocumentKind kind, int units) {
    return kind == PATCHER ? make_patcher(units) : make_numbers(units);
}

// The document's text, written once by our own writer in the system's layout.
const std::string &document(DocumentKind kind) {
    // Indexed by the kind, so PATCHER must stay 0 and NUMBERS 1. The strings are static, which
    // keeps the returned reference valid for the whole process.
    static std::string texts[2];
    std::string &text = texts[kind];
    if (!text.empty()) return text;
    constexpr int probe_units = 1000;
    t_dictionary *probe = make_document(kind, probe_units);
    // The average size of a unit, rounded down, which errs towards more units rather than fewer.
    size_t per_unit = write_text(probe).size() / probe_units;
    object_free(probe);
    // Adding one makes up for the division's remainder. With 400 bytes a unit, 5,242,880 / 400
    // gives 13,107, so 13,108 units are made. Freeing the top dictionary is the only cleanup done
    // for the whole tree.
    t_dictionary *d = make_document(kind, static_cast<int>(kDocumentBytes / per_unit) + 1);
    text = write_text(d);
    object_free(d);
    return text;
}

// Gives the parsed tree to the caller, who frees it. The parser's return value is not looked at; a
// result that is not a dictionary comes back as null.
t_dictionary *read_text(t_jsonreader *reader, const std::string &text) {
    t_atom result{};
    jsonreader_parse_len(reader, text.data(), static_cast<t_ptr_int>(text.size()), &result);
    return atomisdictionary(&result) ? reinterpret_cast<t_dictionary *>(result.a_value.w_obj)
                                     : nullptr;
}

void BM_JsonRead(benchmark::State &state) {
    const std::string &text = document(static_cast<DocumentKind>(state.range(0)));
    // One reader serves all iterations, so making it is not part of the measured time.
    t_jsonreader *reader = jsonreader_new();
    for (auto _ : state) {
        t_dictionary *d = read_text(reader, text);
        benchmark::DoNotOptimize(d);
        object_free(d);
    }
    object_free(reader);
    // Each iteration consumes the whole text, so bytes processed are iterations times its size,
    // from which the library works out the throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// The enum values become the benchmark's arguments and are cast back through state.range(0), so
// results are listed under 0 and 1.
BENCHMARK(BM_JsonRead)->Arg(PATCHER)->Arg(NUMBERS)->Unit(benchmark::kMillisecond);

// Takes only the patcher document. The tree comes from parsing the kept text, and the reader is
// freed before the loop because only the tree is needed from there on.
void BM_JsonWrite(benchmark::State &state) {
    const std::string &text = document(PATCHER);
    t_jsonreader *reader = jsonreader_new();
    t_dictionary *d = read_text(reader, text);
    object_free(reader);
    for (auto _ : state) {
        // A new writer each time makes every pass start with empty output; its making and freeing
        // are therefore timed too.
        t_jsonwriter *writer = jsonwriter_new();
        jsonwriter_writedictionary(writer, d);
        benchmark::DoNotOptimize(writer->length);
        object_free(writer);
    }
    object_free(d);
    // The rate is based on the size of the kept text, not on the length the writer reports.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond);

// Parse and free of the whole tree, as the reader's benchmark does.
void BM_RapidJsonParse(benchmark::State &state) {
    const std::string &text = document(static_cast<DocumentKind>(state.range(0)));
    for (auto _ : state) {
        // Declared inside the loop so that the document and its allocator are destroyed at the end
        // of each pass, which puts the freeing within the timing.
        rapidjson::Document parsed;
        parsed.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(parsed.IsObject());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidJsonParse)->Arg(PATCHER)->Arg(NUMBERS)->Unit(benchmark::kMillisecond);

// The parser keeps its tree's memory from one parse to the next, as simdjson is meant to be used.
void BM_SimdJsonParse(benchmark::State &state) {
    const std::string &text = document(static_cast<DocumentKind>(state.range(0)));
    // simdjson reads in wide blocks that may run past the end of the input, so it needs padding
    // after the text. The padded copy is made once, outside the timing.
    simdjson::padded_string padded(text);
    simdjson::dom::parser parser;
    for (auto _ : state) {
        // The element refers to memory held by the parser, so it is good only until the next
        // parse.
        simdjson::dom::element parsed;
        bool failed = parser.parse(padded).get(parsed) != simdjson::SUCCESS;
        benchmark::DoNotOptimize(failed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SimdJsonParse)->Arg(PATCHER)->Arg(NUMBERS)->Unit(benchmark::kMillisecond);

#ifdef VEK_BENCH_TOOLKIT
// Built only when the toolkit's header was found. The text is converted to the toolkit's own
// string type before the loop, so the figure covers parsing and freeing but not the conversion.
// The length is passed as an int, which a document of a few megabytes fits easily.
void BM_ToolkitJsonParse(benchmark::State &state) {
    const std::string &text = document(static_cast<DocumentKind>(state.range(0)));
    juce::String source = juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
    for (auto _ : state) {
        juce::var parsed = juce::JSON::parse(source);
        benchmark::DoNotOptimize(parsed.isObject());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ToolkitJsonParse)->Arg(PATCHER)->Arg(NUMBERS)->Unit(benchmark::kMillisecond);
#endif

} // namespace
