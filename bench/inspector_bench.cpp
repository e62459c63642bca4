// inspector benchmarks: opening an inspector box on an object of 100 attributes in five
// categories (its rows made, filed by category, ordered and shown, then the box freed), beside
// building the same rows in a plain data view: the names and categories read from the object,
// one section per category and the rows added in name order, then the data view freed; and the
// box alone, opened on an object of no attributes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "tests/patcher/patcher_test_support.h"
#include "ui/dataview/jdataview.h"
#include "ui/inspector/inspector.h"
#include "ui/ui_init.h"
#include "vek.h"
#include "vek_atomtext.h"
#include "vek_newobject.h"

namespace {

// Times opening an inspector box against doing comparable row work by hand on a bare data view. An
// InspectorBenchScene prepares the classes, a patcher and the inspected object before the timed
// loop, so only opening and freeing are measured. The two inspector benchmarks go through
// inspectorbench_open, check the row count, then have the patcher delete the box; the plain one
// reads the same object's attributes and files them itself. The scene has to exist first, since
// its constructor initialises the classes that the patcher and the box are made from.
constexpr int kInspectorBenchAttrs = 100;
constexpr int kInspectorBenchCategories = 5;

// The t_object header has to stay first, because the allocated instance is used through a t_object
// pointer. The values are reached only by the byte offsets registered with the class.
struct InspectorBenchObject {
    t_object ob;
    t_atom_long values[kInspectorBenchAttrs];
};

// The class is built under call_once because every scene asks for it, and a second build would
// register the same name again.
t_class *inspectorbench_class() {
    static std::once_flag once;
    static t_class *c = nullptr;
    std::call_once(once, [] {
        c = class_new("bench_inspected", nullptr, nullptr, sizeof(InspectorBenchObject), nullptr,
                      0);
        for (int i = 0; i < kInspectorBenchAttrs; ++i) {
            char name[32], category[32], label[32];
            // Three digits with leading zeros make strcmp order match number order: attr009 sorts
            // before attr010, whereas attr10 would sort before attr9.
            std::snprintf(name, sizeof name, "attr%03d", i);
            // Neighbouring attributes fall in different categories: attr007 goes to Category 2 and
            // attr008 to Category 3, which gives 20 attributes to each of the five.
            std::snprintf(category, sizeof category, "Category %d", i % kInspectorBenchCategories);
            std::snprintf(label, sizeof label, "Setting %d", i);
            // Each attribute gets its own slot of values: attribute 3 lies three t_atom_long sizes
            // past the start of the array.
            class_addattr(c, attr_offset_new(name, gensym("long"), 0, nullptr, nullptr,
                                             static_cast<t_ptr_int>(
                                                 offsetof(InspectorBenchObject, values) +
                                                 sizeof(t_atom_long) * static_cast<size_t>(i))));
            // These are attributes of the attribute, found by its name, so they can only be set
            // after class_addattr. The plain data view benchmark reads "category" back.
            class_attr_addattr_parse(c, name, "category", gensym("symbol"), 0, category);
            class_attr_addattr_parse(c, name, "label", gensym("symbol"), 0, label);
        }
        class_register(gensym("nobox"), c);
    });
    return c;
}

struct InspectorBenchScene {
    InspectorBenchScene() {
        patcher_test_initclasses();
        inspector_initclass();
        patcher = reinterpret_cast<t_object *>(new_patcher());
        object = static_cast<t_object *>(object_alloc(inspectorbench_class()));
    }
    ~InspectorBenchScene() {
        object_free(object);
        object_free(patcher);
    }
    // A copy would hold the same two pointers and free both objects a second time.
    InspectorBenchScene(const InspectorBenchScene &) = delete;
    InspectorBenchScene &operator=(const InspectorBenchScene &) = delete;
    t_object *patcher = nullptr;
    t_object *object = nullptr;
};

t_object *inspectorbench_open(t_object *patcher, t_object *object) {
    return inspector_newbox(
        patcher, dictionary_sprintf("@vekclass inspector @patching_rect 0. 0. 400. 400."),
        {object});
}

// The rows the box's data view shows, counted as the plain data view's are.
t_atom_long inspectorbench_rowcount(t_object *box) {
    auto *dv = reinterpret_cast<t_jdataview *>(object_attr_getobj(box, gensym("dv")));
    // -1 keeps a box without a data view apart from one with no rows, which the bare benchmark
    // expects as 0.
    return dv ? jdataview_getnumrows(dv) : -1;
}

void BM_InspectorOpen100(benchmark::State &state) {
    InspectorBenchScene scene;
    for (auto _ : state) {
        t_object *box = inspectorbench_open(scene.patcher, scene.object);
        if (!box || inspectorbench_rowcount(box) != kInspectorBenchAttrs) {
            state.SkipWithError("the inspector did not show the rows");
            // SkipWithError does not leave the loop by itself, so the break is needed.
            break;
        }
        // Deleting inside the loop counts the freeing and keeps boxes from piling up in the
        // patcher between iterations.
        object_method(scene.patcher, gensym("deleteobj"), box);
    }
}

void BM_InspectorOpen100PlainDataView(benchmark::State &state) {
    InspectorBenchScene scene;
    for (auto _ : state) {
        t_jdataview *dv = jdataview_new();
        jdataview_setclient(dv, scene.patcher);
        for (const char *column : {"attrname", "name", "value"})
            jdataview_addcolumn(dv, gensym(column), nullptr);
        t_atom_long count = 0;
        t_symbol **names = nullptr;
        object_attr_getnames(scene.object, &count, &names);
        // The map keeps its keys sorted, so the sections are added in category name order without
        // a separate sort.
        std::map<std::string, std::vector<t_symbol *>> bycategory;
        for (t_atom_long i = 0; i < count; ++i) {
            t_atom_long ac = 0;
            t_atom *av = nullptr;
            object_attr_attr_getvalueof(scene.object, names[i], gensym("category"), &ac, &av);
            // An attribute that yields no category is filed under the empty string, which sorts
            // before the other keys.
            bycategory[ac > 0 ? atom_getsym(av)->s_name : ""].push_back(names[i]);
            if (av) sysmem_freeptr(av);
        }
        for (auto &entry : bycategory) {
            std::sort(entry.second.begin(), entry.second.end(), [](t_symbol *a, t_symbol *b) {
                return std::strcmp(a->s_name, b->s_name) < 0;
            });
            t_jdataview_section *s = jdataview_addsection(dv, entry.first.c_str(), nullptr, 1);
            // The name's symbol pointer serves as the row id; symbols are unique per name, so no
            // two rows share one.
            for (t_symbol *name : entry.second)
                jdataview_addrowtosection(reinterpret_cast<t_rowid>(name), s, dv);
        }
        benchmark::DoNotOptimize(jdataview_getnumrows(dv));
        if (names) sysmem_freeptr(names);
        object_free(dv);
    }
}

// The floor under an opening: the inspector box made and freed on an object of no attributes,
// so no rows at all.
t_class *inspectorbench_bareclass() {
    static std::once_flag once;
    static t_class *c = nullptr;
    std::call_once(once, [] {
        c = class_new("bench_inspected_bare", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_register(gensym("nobox"), c);
    });
    return c;
}

// The empty object needs a class of its own, since attributes belong to the class. It is allocated
// once outside the loop and freed before the scene's destructor frees the patcher.
void BM_InspectorOpenBare(benchmark::State &state) {
    InspectorBenchScene scene;
    auto *bare = static_cast<t_object *>(object_alloc(inspectorbench_bareclass()));
    for (auto _ : state) {
        t_object *box = inspectorbench_open(scene.patcher, bare);
        if (!box || inspectorbench_rowcount(box) != 0) {
            state.SkipWithError("the inspector was not made empty");
            break;
        }
        object_method(scene.patcher, gensym("deleteobj"), box);
    }
    object_free(bare);
}

} // namespace

BENCHMARK(BM_InspectorOpen100);
BENCHMARK(BM_InspectorOpen100PlainDataView);
BENCHMARK(BM_InspectorOpenBare);
