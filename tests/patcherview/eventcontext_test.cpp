// interface start-up tests: the look and feel, typeface and tooltip window the start leaves, and
// the event contexts that toolkit events open, nest and close.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/veklookandfeel.h"
#include "patcherview/frame/eventcontextlistener.h"
#include "patcherview/frame/uistartup.h"
#include "vek.h"

namespace {

// "Tahoma" is not installed here and the font map does not replace it: the default stays one
// the system has, so text is drawn.
TEST(InterfaceStartup, TheProgramLookIsTheDefaultWithAnInstalledTypeface) {
    auto *look = dynamic_cast<VekLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE(look, nullptr);
    // lookandfeel_install is called a second time on purpose: it must hand back the object that is
    // already the default, not make another. The comparison is of addresses, so an equal look at
    // another address would fail.
    EXPECT_EQ(&lookandfeel_install(), look); // the start installed the one look
    const juce::Typeface::Ptr face = look->getTypefaceForFont(juce::Font(12.0f));
    EXPECT_TRUE(juce::Font::findAllTypefaceNames().contains(face->getName())) << face->getName();
    EXPECT_STRNE(jfont_getsystemfontname(), "");
    EXPECT_NE(uistartup_tooltipwindow(), nullptr);
}

// The last row casts 9, which none of the named kinds above it covers by name, to pin down the
// fallback: such an event still opens a context of the UI kind, but with the variant NONE.
TEST(InterfaceStartup, EachEventKindBecomesItsUiVariant) {
    struct Case {
        ToolkitEvent type;
        t_atom_long variant;
    } cases[] = {{ToolkitEvent::mouse, EVENTCONTEXT_VARIANT_MOUSE},
                 {ToolkitEvent::keyboard, EVENTCONTEXT_VARIANT_KEYBOARD},
                 {ToolkitEvent::command, EVENTCONTEXT_VARIANT_COMMAND},
                 {ToolkitEvent::paint, EVENTCONTEXT_VARIANT_PAINT},
                 {ToolkitEvent::window, EVENTCONTEXT_VARIANT_WINDOW},
                 {static_cast<ToolkitEvent>(9), EVENTCONTEXT_VARIANT_NONE}};
    // The owner is only compared by address here, so a symbol cast to an object is enough. It is
    // no real object: send it no messages.
    t_object *owner = reinterpret_cast<t_object *>(gensym("owner"));
    for (const Case &k : cases) {
        const ScopedToolkitEvent event(k.type, owner);
        const t_eventcontext *c = eventcontext_get();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->kind, EVENTCONTEXT_UI);
        EXPECT_EQ(c->variant, k.variant) << static_cast<int>(k.type);
        EXPECT_EQ(c->object, owner);
    }
}

TEST(InterfaceStartup, NestedEventsStackTheirContextsAndUnwindInReverse) {
    // The context found at the start is the reference for the whole test and may be null, so the
    // checks are relative to it and hold whatever ran before.
    const t_eventcontext *around = eventcontext_get();
    {
        const ScopedToolkitEvent mouse(ToolkitEvent::mouse, nullptr);
        const t_eventcontext *outer = eventcontext_get();
        EXPECT_EQ(outer->previous, around);
        {
            const ScopedToolkitEvent key(ToolkitEvent::keyboard, nullptr);
            EXPECT_EQ(eventcontext_get()->variant, EVENTCONTEXT_VARIANT_KEYBOARD);
            EXPECT_EQ(eventcontext_get()->previous, outer);
        }
        // The end of the inner block destroyed the keyboard event, so the current context must be
        // the very same outer one again, with its variant untouched.
        EXPECT_EQ(eventcontext_get(), outer);
        EXPECT_EQ(outer->variant, EVENTCONTEXT_VARIANT_MOUSE);
    }
    EXPECT_EQ(eventcontext_get(), around);
}

// The interface is shared by the whole process, so this test has to start it again after ending
// it. The first event lives in a block of its own, which destroys it before uistartup_begin; the
// second, made after the restart, shows that events push contexts again.
TEST(InterfaceStartup, AfterTheShutdownAnEventPushesNoContext) {
    const t_eventcontext *around = eventcontext_get();
    uistartup_end();
    EXPECT_EQ(uistartup_tooltipwindow(), nullptr);
    EXPECT_EQ(dynamic_cast<VekLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    {
        const ScopedToolkitEvent event(ToolkitEvent::mouse, nullptr);
        EXPECT_EQ(eventcontext_get(), around);
    }
    uistartup_begin();
    EXPECT_NE(dynamic_cast<VekLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    const ScopedToolkitEvent event(ToolkitEvent::mouse, nullptr);
    EXPECT_NE(eventcontext_get(), around);
}

} // namespace
