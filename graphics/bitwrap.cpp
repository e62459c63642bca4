// bitwrap: separable filtered resampling of four-channel byte images; weights are computed once
// per destination column and row and applied to every row and column.
#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "graphics/graphics_init.h"
#include "vek_bitwrap.h"
#include "vek_post.h"

namespace {

constexpr double kBitwrapPi = 3.14159265358979323846;
constexpr int kBitwrapTableSteps = 16384;   // table entries per unit of support
constexpr double kBitwrapMaxSupport = 64.0; // a wider support gets no table
constexpr int kBitwrapChannels = 4;

struct BitwrapStandard {
    t_bitwrap_filter filter;
    double support;
};

// In the order of the tables.
const BitwrapStandard kBitwrapStandards[] = {
    {bitwrap_lanczos3_filter, 3.0}, {bitwrap_mitchell_filter, 2.0}, {bitwrap_bspline_filter, 2.0},
    {bitwrap_bell_filter, 1.5},     {bitwrap_triangle_filter, 1.0}, {bitwrap_box_filter, 0.5},
    {bitwrap_filter_filter, 1.0},
};
constexpr size_t kBitwrapStandardCount = std::size(kBitwrapStandards);

// Each standard filter's table is made at its first use between the start-up step and the
// shutdown step, so that a start pays for none.
std::vector<double> g_bitwrap_tables[kBitwrapStandardCount];
std::atomic<bool> g_bitwrap_wanted{false};
std::mutex g_bitwrap_lock;

// The filter sampled every 1/16384 from 0 to the support inclusive; empty when it cannot be had.
std::vector<double> bitwrap_table_build(t_bitwrap_filter filter, double support) {
    std::vector<double> table;
    if (!(support > 0.0 && support <= kBitwrapMaxSupport)) return table;
    size_t entries = static_cast<size_t>(support * kBitwrapTableSteps) + 1;
    table.resize(entries);
    for (size_t i = 0; i < entries; i++)
        table[i] = filter(static_cast<double>(i) * support / static_cast<double>(entries - 1));
    return table;
}

// The index of a standard filter, or -1.
int bitwrap_standard_index(t_bitwrap_filter filter) {
    for (size_t i = 0; i < kBitwrapStandardCount; i++)
        if (kBitwrapStandards[i].filter == filter) return static_cast<int>(i);
    return -1;
}

// Whether the standard filter's table is there, made now when it is wanted and not yet made.
bool bitwrap_standard_table(int standard) {
    if (!g_bitwrap_wanted.load()) return false;
    std::lock_guard<std::mutex> hold(g_bitwrap_lock);
    std::vector<double> &table = g_bitwrap_tables[standard];
    if (table.empty())
        table = bitwrap_table_build(kBitwrapStandards[standard].filter,
                                    kBitwrapStandards[standard].support);
    return !table.empty();
}

// The support the filter is used with, or 0 when no table can be had for it.
double bitwrap_usable_support(t_bitwrap_filter filter, double support) {
    int standard = bitwrap_standard_index(filter);
    if (standard >= 0)
        return bitwrap_standard_table(standard) ? kBitwrapStandards[standard].support : 0.0;
    return bitwrap_table_build(filter, support).empty() ? 0.0 : support;
}

double bitwrap_sinc(double u) {
    if (u == 0.0) return 1.0;
    u *= kBitwrapPi;
    return std::sin(u) / u;
}

// Mirrors a position into 0..size-1: -j before the first pixel, 2 * size - j - 1 past the last.
// The two mirrors repeat every 2 * size - 1 pixels, so a filter wider than the image stays inside.
int bitwrap_reflect(long j, int size) {
    long period = 2L * size - 1;
    j %= period;
    if (j < 0) j += period;
    return static_cast<int>(j < size ? j : 2L * size - j - 1);
}

struct BitwrapContribution {
    int pixel;
    double weight;
};
using BitwrapContributions = std::vector<std::vector<BitwrapContribution>>;

// The weights of every destination position along one axis.
BitwrapContributions bitwrap_contributions(int dstsize, int srcsize, t_bitwrap_filter filter,
                                           double support) {
    double scale = dstsize > 1 && srcsize > 1
                       ? static_cast<double>(dstsize - 1) / static_cast<double>(srcsize - 1)
                       : 1.0;
    bool shrinking = scale < 1.0;
    double width = shrinking ? support / scale : support;
    BitwrapContributions all(static_cast<size_t>(dstsize));
    for (int i = 0; i < dstsize; i++) {
        double centre = i / scale;
        auto &list = all[static_cast<size_t>(i)];
        list.reserve(static_cast<size_t>(2.0 * width + 1.0));
        for (long j = static_cast<long>(std::ceil(centre - width));
             j <= static_cast<long>(std::floor(centre + width)); j++) {
            double weight = shrinking ? filter((centre - static_cast<double>(j)) * scale) * scale
                                      : filter(centre - static_cast<double>(j));
            list.push_back({bitwrap_reflect(j, srcsize), weight});
        }
    }
    return all;
}

unsigned char bitwrap_byte(double v) {
    v += 0.5;
    if (v <= 0.0) return 0;
    if (v >= 255.0) return 255;
    return static_cast<unsigned char>(v);
}

const unsigned char *bitwrap_row(const t_bitwrap *b, int y) {
    return b->data + static_cast<std::ptrdiff_t>(y) * b->rowbytes;
}

// The rows of src resampled along x: dst width x src height pixels of four floats.
void bitwrap_row_pass(const t_bitwrap *src, const BitwrapContributions &columns, float *out) {
    size_t dstwidth = columns.size();
    for (int y = 0; y < src->height; y++) {
        const unsigned char *row = bitwrap_row(src, y);
        for (size_t i = 0; i < dstwidth; i++) {
            float *px = out + (static_cast<size_t>(y) * dstwidth + i) * kBitwrapChannels;
            for (int c = 0; c < kBitwrapChannels; c++) {
                double sum = 0.0;
                for (const BitwrapContribution &k : columns[i])
                    sum += k.weight * row[k.pixel * kBitwrapChannels + c];
                px[c] = static_cast<float>(sum);
            }
        }
    }
}

// The intermediate image resampled along y into dst.
void bitwrap_column_pass(const float *in, const BitwrapContributions &rows, t_bitwrap *dst) {
    size_t width = static_cast<size_t>(dst->width);
    for (size_t x = 0; x < width; x++) {
        for (int y = 0; y < dst->height; y++) {
            unsigned char *out =
                dst->data + static_cast<std::ptrdiff_t>(y) * dst->rowbytes + x * kBitwrapChannels;
            for (int c = 0; c < kBitwrapChannels; c++) {
                double sum = 0.0;
                for (const BitwrapContribution &k : rows[static_cast<size_t>(y)])
                    sum += k.weight *
                           in[(static_cast<size_t>(k.pixel) * width + x) * kBitwrapChannels + c];
                out[c] = bitwrap_byte(sum);
            }
        }
    }
}

bool bitwrap_buffer_ok(const t_bitwrap *b) {
    if (!b->data || b->width < 1 || b->height < 1) return false;
    long long rowbytes = b->rowbytes < 0 ? -static_cast<long long>(b->rowbytes) : b->rowbytes;
    return rowbytes >= static_cast<long long>(b->width) * kBitwrapChannels;
}

bool bitwrap_arguments_ok(const t_bitwrap *src, const t_bitwrap *dst, t_bitwrap_filter filter) {
    return src && dst && filter && src->planecount == dst->planecount && src->depth == dst->depth &&
           src->planecount == kBitwrapChannels && bitwrap_buffer_ok(src) && bitwrap_buffer_ok(dst);
}

} // namespace

t_atom_long bitwrap_interp(t_bitwrap *src, t_bitwrap *dst, t_bitwrap_filter filter,
                           double support) {
    if (!bitwrap_arguments_ok(src, dst, filter)) return -1;
    double s = bitwrap_usable_support(filter, support);
    if (s <= 0.0) return -1;
    size_t floats = static_cast<size_t>(dst->width) * static_cast<size_t>(src->height) *
                    kBitwrapChannels; // at most 2^31 * 2^31 * 4: fits in 64 bits
    std::unique_ptr<float[]> middle(new (std::nothrow) float[floats]);
    if (!middle) return -1;
    bitwrap_row_pass(src, bitwrap_contributions(dst->width, src->width, filter, s), middle.get());
    bitwrap_column_pass(middle.get(), bitwrap_contributions(dst->height, src->height, filter, s),
                        dst);
    return 0;
}

t_bitwrap_filter bitwrap_filter_default() {
    return bitwrap_mitchell_filter;
}

double bitwrap_filter_filter(double x) {
    double t = std::fabs(x);
    return t < 1.0 ? (2.0 * t - 3.0) * t * t + 1.0 : 0.0;
}

double bitwrap_box_filter(double x) {
    return x > -0.5 && x <= 0.5 ? 1.0 : 0.0;
}

double bitwrap_triangle_filter(double x) {
    double t = std::fabs(x);
    return t < 1.0 ? 1.0 - t : 0.0;
}

double bitwrap_bell_filter(double x) {
    double t = std::fabs(x);
    if (t < 0.5) return 0.75 - t * t;
    if (t < 1.5) return 0.5 * (t - 1.5) * (t - 1.5);
    return 0.0;
}

double bitwrap_bspline_filter(double x) {
    double t = std::fabs(x);
    if (t < 1.0) return 0.5 * t * t * t - t * t + 2.0 / 3.0;
    if (t < 2.0) return (2.0 - t) * (2.0 - t) * (2.0 - t) / 6.0;
    return 0.0;
}

double bitwrap_mitchell_filter(double x) {
    double t = std::fabs(x);
    if (t < 1.0) return (7.0 * t * t * t - 12.0 * t * t + 16.0 / 3.0) / 6.0;
    if (t < 2.0) return (-(7.0 / 3.0) * t * t * t + 12.0 * t * t - 20.0 * t + 32.0 / 3.0) / 6.0;
    return 0.0;
}

double bitwrap_lanczos3_filter(double x) {
    double t = std::fabs(x);
    return t < 3.0 ? bitwrap_sinc(t) * bitwrap_sinc(t / 3.0) : 0.0;
}

t_atom_long bitwrap_wrap_gworld() {
    postbug("bitwrap_wrap_gworld: no longer supported on windows");
    return -1;
}

void bitwrap_init() {
    g_bitwrap_wanted.store(true);
}

void bitwrap_free() {
    g_bitwrap_wanted.store(false);
    std::lock_guard<std::mutex> hold(g_bitwrap_lock);
    for (auto &table : g_bitwrap_tables)
        std::vector<double>().swap(table);
}
