/*
 * Pins down the names, descriptions, categories and ports of several objects, plus the keyboard's
 * default attributes and the meter's lack of a view. One table row per object is created by name
 * in a patch and compared with what the object reports about itself.
 */
#include "PatchHarness.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The name serves twice, as the type to create and as the type name the object must report. An
// empty list means that the object has no ports on that side.
struct PortsCase
{
    const char* name;
    const char* description;
    const char* categories;
    std::vector<std::string> inlets, outlets;
};

void PrintTo (const PortsCase& c, std::ostream* os) { *os << c.name; }

class PeripheryObject : public ::testing::TestWithParam<PortsCase> {};

TEST_P (PeripheryObject, HasItsTextsAndPorts)
{
    const auto& c = GetParam();
    auto p = test::patchWithObject (c.name);
    // Stops before target() is used when the object could not be created, and prints the patch's
    // error.
    ASSERT_TRUE (p.ok()) << p.error();
    auto* o = p->target();
    EXPECT_EQ (o->getTypeName(), c.name);
    EXPECT_EQ (o->getDescription(), c.description);
    EXPECT_EQ (o->getCategories(), c.categories);

    // Collecting the descriptions first lets whole lists be compared, so a missing, extra or
    // reordered port fails as well as a changed text.
    std::vector<std::string> inlets, outlets;

    for (auto* i : o->getInlets())
        inlets.push_back (i->description);

    for (auto* k : o->getOutlets())
        outlets.push_back (k->description);

    EXPECT_EQ (inlets, c.inlets);
    EXPECT_EQ (outlets, c.outlets);
}

// The texts must match to the letter, and port order matters because patches address ports by
// index.
INSTANTIATE_TEST_SUITE_P (Table, PeripheryObject, ::testing::Values (
    PortsCase { "keyboardui", "gui keyboard object", "UI", { "note (midi 0-127)", "velocity (midi)", "channel" },
                { "note", "velocity", "channel" } },
    PortsCase { "radiobuttons", "mutually exclusive buttons separated", "", { "inlet" }, { "selected item number" } },
    PortsCase { "simplebutton", "simple button", "UI", { "input number" }, { "output number" } },
    PortsCase { "imageui", "gui image display", "UI", { "input (eg. attribute changing)" }, { "output bang" } },
    PortsCase { "meter", "level meter for indicating amplitude in peak or rms power", "",
                { "signal inlet", "meter type (0=peak, 1=rms", "cooldown (0-1)", "rms window size" },
                { "signal out", "data out" } },
    PortsCase { "triangle", "draw a triangle", "", { "inlet" }, {} },
    PortsCase { "interfacetest", "gui object for testing drawing", "UI, Text", {}, {} },
    PortsCase { "testuislider", "uitest slider", "UI", { "input number" }, { "output number" } }),
    test::PrintedName());

TEST (PeripheryObject, KeyboardDefaultsAndViewKeys)
{
    auto p = test::patchWithObject ("keyboardui");
    auto* o = p->target();
    EXPECT_EQ (o->getAttribute ("size_width"), "500");
    EXPECT_EQ (o->getAttribute ("size_height"), "90");
    // The size is checked before a view is requested; the key count, colours and widths are read
    // after it.
    o->getUI();
    EXPECT_EQ (o->getAttribute ("keys"), "49");
    EXPECT_EQ (o->getAttribute ("ivory_colour_texture_off"), "F2F1E7");
    EXPECT_EQ (o->getAttribute ("top_shad_top"), "00000088");
    EXPECT_EQ (o->getAttribute ("ebony_semi_width"), "0.9");
}

TEST (PeripheryObject, MeterHasNoView)
{
    auto p = test::patchWithObject ("meter");
    // A null result is a valid answer here, so code that asks an object for its view has to allow
    // for it.
    EXPECT_EQ (p->target()->getUI(), nullptr);
}
} // namespace
