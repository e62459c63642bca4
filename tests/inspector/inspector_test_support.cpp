// inspector test support: the components an inspector window shows.
#include "tests/inspector/inspector_test_support.h"

#include "ui/dataview/dataviewcomponent.h"

DataViewComponent *inspectortest_findlist(juce::Component *c) {
    if (!c) return nullptr;
    if (auto *d = dynamic_cast<DataViewComponent *>(c)) return d;
    for (juce::Component *child : c->getChildren())
        if (DataViewComponent *d = inspectortest_findlist(child)) return d;
    return nullptr;
}

juce::TextEditor *inspectortest_findeditor(juce::Component *c) {
    if (!c) return nullptr;
    if (auto *e = dynamic_cast<juce::TextEditor *>(c)) return e;
    for (juce::Component *child : c->getChildren())
        if (juce::TextEditor *e = inspectortest_findeditor(child)) return e;
    return nullptr;
}
