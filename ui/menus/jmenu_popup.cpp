// popup menus: a menu shown at a point whose choice runs as a command for an object, and the
// text popup that lists texts through a "menu_proxy" and answers the index chosen.
#include "ui/menus/jmenu_internal.h"

#include <cstring>

#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmenu.h"

namespace {

// Shows a menu at a screen point and runs the chosen item as a command for an object; on top of
// that it lists plain texts and answers the index chosen. For a text list, a proxy object borrows
// the caller's array and is bound to a private symbol while a temporary menu is built around one
// command aimed at that symbol. The proxy's "enumerate" fills the menu from the texts, and its
// "invoke" turns the chosen text back into an index. The result travels through the proxy's chosen
// field, so it is read after the popup returns and before the proxy is freed.
struct t_menu_proxy {
    t_object ob;
    t_atom_long count;
    t_symbol **texts;
    t_atom_long chosen;
};

t_class *g_proxyclass = nullptr;

t_symbol *proxy_symbol() {
    return gensym("__jmenu_proxy__");
}

// The texts "-", "(Cut" and "Paste" give a separator, a disabled "Cut" and a normal item "Paste".
// A null entry counts as the empty text. Items carry no index of their own, which is why
// proxy_invoke searches by text.
void *proxy_enumerate(t_menu_proxy *x, t_jmenu *menu, t_jcommand *cmd) {
    for (t_atom_long i = 0; i < x->count; ++i) {
        const char *text = x->texts[i] ? x->texts[i]->s_name : "";
        if (std::strcmp(text, "-") == 0)
            jmenu_addseparator(menu);
        else if (text[0] == '(')
            jmenu_adddisabledtext(menu, cmd, text + 1);
        else
            jmenu_addenumitem(menu, cmd, text);
    }
    return nullptr;
}

// Compares symbol pointers, not characters, and the first match wins: with A, B, A, choosing
// either A gives 0. Without a symbol as first argument the loop never runs and chosen keeps its
// value.
void *proxy_invoke(t_menu_proxy *x, t_symbol *, short ac, t_atom *av) {
    t_symbol *text = ac > 0 && av[0].a_type == ATOM_SYM ? av[0].a_value.w_sym : nullptr;
    for (t_atom_long i = 0; text && i < x->count; ++i)
        if (x->texts[i] == text) {
            x->chosen = i;
            return nullptr;
        }
    return nullptr;
}

t_jcommand *invoke_command() {
    t_jcommand *cmd = jcommand_lookup(gensym("invoke"));
    // A command of this name may already exist with another target; it is reused only when it
    // points at the proxy symbol.
    if (cmd && cmd->target == proxy_symbol()) return cmd;
    return jcommand_new(gensym("invoke"), gensym("Inv"), proxy_symbol(), proxy_symbol(),
                        gensym("enumerate"), nullptr, nullptr, "", 0, 0, nullptr, nullptr, nullptr,
                        nullptr, nullptr, 0, nullptr);
}

// Binds the proxy for the popup's life, then puts back what was bound.
class ProxyBinding {
  public:
    // The old binding is saved in the initializer, before the body overwrites it, so a nested
    // popup gives the outer proxy its place back.
    explicit ProxyBinding(t_menu_proxy *x) : saved_(proxy_symbol()->s_thing) {
        proxy_symbol()->s_thing = &x->ob;
    }
    ~ProxyBinding() { proxy_symbol()->s_thing = saved_; }
    // A copy would restore the saved binding a second time, at the wrong moment.
    ProxyBinding(const ProxyBinding &) = delete;
    ProxyBinding &operator=(const ProxyBinding &) = delete;

  private:
    t_object *saved_;
};

t_atom_long run_proxy(t_menu_proxy *proxy, t_object *x, t_atom_long xs, t_atom_long ys) {
    // Bound before the menu is built and released after it is freed, so the symbol leads to this
    // proxy during the menu's whole life.
    const ProxyBinding binding(proxy);
    t_jmenu *menu = jmenu_new(gensym("proxypop"), gensym("proxypop"), nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, 0, 0, nullptr);
    t_jcommand *cmd = invoke_command();
    if (!menu || !cmd) {
        if (menu) object_free(&menu->ob);
        return -1;
    }
    jmenu_addcommand(menu, cmd);
    jmenu_popup(nullptr, menu, x, xs, ys);
    object_free(&menu->ob);
    return proxy->chosen;
}

} // namespace

void jmenu_initpopupclass() {
    if (g_proxyclass) return;
    g_proxyclass = class_new("menu_proxy", nullptr, nullptr, sizeof(t_menu_proxy), nullptr, 0);
    class_addmethod(g_proxyclass, as_method(proxy_enumerate), "enumerate", ATOM_CCALL, 0);
    class_addmethod(g_proxyclass, as_method(proxy_invoke), "invoke", ATOM_LISTARGS, 0);
    class_register(gensym("nobox"), g_proxyclass);
}

// The native popup opens at the point whichever item is named.
void jmenu_popup(t_symbol *, t_jmenu *menu, t_object *x, t_atom_long x_screen,
                 t_atom_long y_screen) {
    if (!menu) return;
    JmenuTables &t = jmenu_tables();
    // While the popup is open, jmenu_update uses the "getassoc" answer in place of the object it
    // is given; a null answer leaves that object in use.
    if (x) {
        t.commandobject = x;
        t.updateobject = jmenu_askobject(x, "getassoc");
    }
    const t_atom_long chosen = sysmenu_cmdid_popup(menu->sysmenu, y_screen, x_screen);
    // An id of 0 means nothing was chosen. The command runs before the two table entries are
    // cleared, so it still finds its object there.
    if (chosen) jmenu_process(chosen, x);
    t.commandobject = nullptr;
    t.updateobject = nullptr;
}

t_atom_long jmenu_proxy_popup(t_atom_long count, t_symbol **texts, t_object *x,
                              t_atom_long x_screen, t_atom_long y_screen) {
    if (!jmenu_askobject(x, "getwind")) return -1;
    jmenu_initpopupclass();
    auto *proxy = static_cast<t_menu_proxy *>(object_alloc(g_proxyclass));
    if (!proxy) return -1;
    // A null array counts as no texts, so neither proxy method reads through it.
    proxy->count = texts ? count : 0;
    proxy->texts = texts;
    // The answer when nothing is chosen; proxy_invoke overwrites it with an index from 0 up.
    proxy->chosen = -1;
    const t_atom_long chosen = run_proxy(proxy, x, x_screen, y_screen);
    object_free(&proxy->ob);
    return chosen;
}
