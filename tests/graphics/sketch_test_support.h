// sketch test support: sketches and sketch images driven by messages written as text, their
// answers read as floats, and their pixels read back with a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/sketch.h"
#include "tests/support/atoms.h"
#include "vek.h"

namespace sketchtest {

// Colour components read back may differ from the exact value by this much (one step of the
// 8-bit channels and the rasteriser's rounding).
constexpr float kTolerance = 0.05f;

struct Rgb {
    float r, g, b;
};

constexpr Rgb kWhite{1, 1, 1}, kBlack{0, 0, 0}, kRed{1, 0, 0}, kGreen{0, 1, 0}, kBlue{0, 0, 1};

// "selector 1 2.5 name" as a message: numbers with a point are floats, other numbers longs.
inline std::vector<t_atom> parse_atoms(std::istringstream &in) {
    std::vector<t_atom> atoms;
    std::string word;
    while (in >> word) {
        char *end = nullptr;
        double v = std::strtod(word.c_str(), &end);
        bool number = end && *end == '\0' && word != "nan" && word != "inf";
        if (word == "nan" || word == "inf")
            atoms.push_back(afloat(word == "nan" ? NAN : INFINITY));
        else if (!number)
            atoms.push_back(asym(word.c_str()));
        else if (word.find_first_of(".e") != std::string::npos)
            atoms.push_back(afloat(v));
        else
            atoms.push_back(along(static_cast<t_atom_long>(v)));
    }
    return atoms;
}

// An object of "nobox" driven by messages written as text.
class Driven {
  public:
    Driven(const char *cls, std::vector<t_atom> args) {
        x_ = static_cast<t_object *>(object_new_typed(
            gensym("nobox"), gensym(cls), static_cast<t_atom_long>(args.size()), args.data()));
    }
    ~Driven() { object_free(x_); }
    Driven(const Driven &) = delete;
    Driven &operator=(const Driven &) = delete;

    t_object *object() const { return x_; }

    // The message, with the atoms given (objects, say) ahead of those written in the text.
    void send(const std::string &message, std::vector<t_atom> first = {}, t_atom *rv = nullptr) {
        std::istringstream in(message);
        std::string selector;
        in >> selector;
        std::vector<t_atom> atoms = parse_atoms(in);
        first.insert(first.end(), atoms.begin(), atoms.end());
        object_method_typed(x_, gensym(selector.c_str()), static_cast<t_atom_long>(first.size()),
                            first.data(), rv);
    }
    void sendAll(const std::vector<std::string> &messages) {
        for (const std::string &m : messages)
            send(m);
    }

    // The answer of a message with a result, as floats.
    std::vector<float> ask(const std::string &message) {
        t_atom rv;
        atom_setlong(&rv, 0);
        send(message, {}, &rv);
        if (atom_gettype(&rv) == ATOM_FLOAT) return {atom_getfloat(&rv)};
        std::vector<float> out;
        auto *array = static_cast<t_atomarray *>(atom_getobj(&rv));
        if (!array) return out;
        t_atom_long n = 0;
        t_atom *av = nullptr;
        atomarray_getatoms(array, &n, &av);
        for (t_atom_long i = 0; i < n; ++i)
            out.push_back(atom_getfloat(av + i));
        object_free(array);
        return out;
    }

    t_sketch_bitmap *bitmap() {
        return static_cast<t_sketch_bitmap *>(object_method(x_, gensym("getnative")));
    }

    // The bitmap pixel's bytes blue, green, red, alpha, row 0 at the top.
    const unsigned char *bytes(int px, int py) {
        t_sketch_bitmap *b = bitmap();
        return b->bits + (b->height - 1 - py) * b->stride + px * 4;
    }

    Rgb at(int px, int py) {
        const unsigned char *p = bytes(px, py);
        return {p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f};
    }

    bool allWhite() {
        t_sketch_bitmap *b = bitmap();
        for (t_atom_long i = 0; i < b->width * b->height; ++i)
            for (int c = 0; c < 3; ++c)
                if (b->bits[i * 4 + c] != 255) return false;
        return true;
    }

  private:
    t_object *x_ = nullptr;
};

// A sketch of the size, supersampled only when asked.
class Sketch : public Driven {
  public:
    explicit Sketch(t_atom_long w = 32, t_atom_long h = 32, bool fsaa = false)
        : Driven("sketch", {along(w), along(h)}) {
        if (!fsaa) object_attr_setlong(object(), gensym("fsaa"), 0);
    }
};

inline ::testing::AssertionResult near_rgb(const Rgb &got, const Rgb &want) {
    if (std::fabs(got.r - want.r) <= kTolerance && std::fabs(got.g - want.g) <= kTolerance &&
        std::fabs(got.b - want.b) <= kTolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.r << ", " << got.g << ", " << got.b << "), want (" << want.r << ", "
           << want.g << ", " << want.b << ")";
}

// A parameterised case's name made of its "name" field, other characters than letters and
// digits turned into underscores.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &info) const {
        std::string n;
        for (char c : std::string(info.param.name))
            n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return n;
    }
};

struct PixelCheck {
    int x, y;
    Rgb colour;
};

} // namespace sketchtest
