// object lists: object names by category.
#include "graphics/oblist.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "vek_post.h"

namespace {

// Keeps object names grouped by category in one shared list, sorted as entries arrive so that
// posting is a plain walk. Adding finds or makes the category, then places the name inside it.
// Categories are matched by symbol pointer but ordered by text.
struct Category {
    std::vector<t_symbol *> names;
    t_symbol *category;
};

int lowered(char c) {
    return std::tolower(static_cast<unsigned char>(c));
}

// Whether a's text sorts before b's, compared without regard to case.
bool before(const t_symbol *a, const t_symbol *b) {
    const char *x = a->s_name;
    const char *y = b->s_name;
    // Testing x alone is enough: if y ends first, its zero differs from x's character and stops
    // the loop.
    while (*x && lowered(*x) == lowered(*y)) {
        ++x;
        ++y;
    }
    return lowered(*x) < lowered(*y);
}

std::vector<Category> &categories() {
    static std::vector<Category> list;
    return list;
}

// The reference holds only until the next insertion into the list, which may move the elements.
Category &categoryNamed(t_symbol *category) {
    std::vector<Category> &list = categories();
    for (Category &c : list)
        if (c.category == category) return c;
    const auto at = std::upper_bound(
        list.begin(), list.end(), category,
        [](const t_symbol *s, const Category &c) { return before(s, c.category); });
    return *list.insert(at, Category{{}, category});
}

} // namespace

void oblist_add(t_symbol *category, t_symbol *name) {
    if (!category || !name) return;
    std::vector<t_symbol *> &names = categoryNamed(category).names;
    // upper_bound lands after equal names, so duplicates are kept in order of arrival.
    names.insert(std::upper_bound(names.begin(), names.end(), name, before), name);
}

void oblist_post() {
    for (const Category &c : categories()) {
        post("cat: %s", c.category->s_name);
        for (const t_symbol *name : c.names)
            post(" %s", name->s_name);
    }
}
