// binbuf test support: atoms shown as short texts, a buffer's atoms and text, and buffers made
// from text, for the message-buffer, atom-buffer and old-format tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/text/binbuf_internal.h"
#include "tests/support/temp_folder.h"
#include "vek.h"

// "l:16", "f:0.5", "s:foo", ";", ",", "$:1", "$s:1-pan", "o", "?".
inline std::string shown(const t_atom &a) {
    switch (a.a_type) {
    case ATOM_LONG: return "l:" + std::to_string(a.a_value.w_long);
    case ATOM_FLOAT: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "f:%g", static_cast<double>(a.a_value.w_float));
        return buf;
    }
    case ATOM_SYM: return "s:" + std::string(a.a_value.w_sym->s_name);
    case ATOM_OBJ: return "o";
    case ATOM_SEMI: return ";";
    case ATOM_COMMA: return ",";
    case ATOM_DOLLAR: return "$:" + std::to_string(a.a_value.w_long);
    case ATOM_DOLLSYM: return "$s:" + std::string(a.a_value.w_sym->s_name);
    default: return "?";
    }
}

inline std::vector<std::string> shown_all(t_binbuf *b) {
    std::vector<std::string> out;
    t_atom_long index = 0;
    t_ptr_int offset = 0;
    t_atom a;
    while (binbuf_getatom(b, &index, &offset, &a) == 0)
        out.push_back(shown(a));
    return out;
}

// The buffer's text as binbuf_totext writes it.
inline std::string text_of(t_binbuf *b) {
    t_handle *h = sysmem_newhandle(0);
    t_ptr_size n = 0;
    std::string text;
    if (binbuf_totext(b, h, &n) == 0) text.assign(h->h_data, n);
    sysmem_freehandle(h);
    return text;
}

// Owns a buffer for one test.
class Binbuf {
  public:
    Binbuf() : b_(binbuf_new()) {}
    explicit Binbuf(const std::string &text) : b_(binbuf_new()) { parse(text); }
    ~Binbuf() { object_free(b_); }
    Binbuf(const Binbuf &) = delete;
    Binbuf &operator=(const Binbuf &) = delete;

    t_binbuf *get() const { return b_; }
    operator t_binbuf *() const { return b_; }
    t_atom_long parse(const std::string &text) {
        char *p = const_cast<char *>(text.data());
        return binbuf_text(b_, &p, text.size());
    }

  private:
    t_binbuf *b_;
};

// A fresh folder and its path id for the file tests.
class BinbufFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(tmp.root().empty());
        char name[MAX_PATH_CHARS];
        ASSERT_EQ(path_frompathname((tmp.root() + "/").c_str(), &path, name), 0);
    }
    // Entries of the folder.
    size_t entries() const {
        size_t n = 0;
        for (const auto &e : std::filesystem::directory_iterator(tmp.root())) {
            (void)e;
            ++n;
        }
        return n;
    }

    TempFolder tmp;
    t_pathid path = 0;
};
