// The instrument's declarations as the processor sees them after loading the built-in patch.

#include "../processor/ProcessorTestSupport.h"
#include "InstrumentTable.h"

#include "patch/InstrumentPatch.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
namespace table = test::instrument;

// GoogleTest builds a new fixture for each test, so every test starts from a freshly loaded patch
// and may change values or even replace the processor without affecting the others.
class BuiltInPatch : public ::testing::Test
{
protected:
    // Has to stay above the processor: members are built in this order and destroyed in reverse,
    // so the settings home surrounds the processor's whole life.
    test::ScopedSettingsHome home;
    std::unique_ptr<KestroTestAudioProcessor> processor = test::makeProcessor (proj_blueprint);

    // Asks the processor on each call and keeps no reference, because the header test replaces the
    // processor halfway through.
    SimpleObjectController& controller() { return processor->getController(); }

    // Returns the live parameter, so a test can set values through it. The name has to be one the
    // patch declares, as the reference is taken from the entry found.
    KFParameter& declared (const std::string& name)
    {
        const auto found = controller().getDeclaredByName().find (name);
        EXPECT_NE (found, controller().getDeclaredByName().end()) << name;
        return *found->second;
    }

    /** Host parameter identifiers by group, in group and parameter order. */
    std::vector<std::pair<std::string, std::vector<juce::RangedAudioParameter*>>> hostGroups()
    {
        // Both calls pass false to stay on one level. A group without parameters keeps its place
        // with an empty list, so positions agree with the table; a parameter of another class
        // becomes nullptr, which the test asserts against.
        std::vector<std::pair<std::string, std::vector<juce::RangedAudioParameter*>>> groups;

        for (const auto* group : processor->getParameterTree().getSubgroups (false))
        {
            groups.emplace_back (group->getID().toStdString(), std::vector<juce::RangedAudioParameter*> {});

            for (auto* p : group->getParameters (false))
                groups.back().second.push_back (dynamic_cast<juce::RangedAudioParameter*> (p));
        }

        return groups;
    }
};

// Builds the label the controller should hold: each word followed by one blank, so "O1 Freq" gives
// "O1 Freq " and an empty label stays empty.
std::string labelOf (const std::string& words)
{
    juce::StringArray tokens;
    tokens.addTokens (juce::String (words), " ", "");
    tokens.removeEmptyStrings();
    std::string label;

    for (const auto& t : tokens)
        label += t.toStdString() + " ";

    return label;
}
} // namespace

TEST_F (BuiltInPatch, DeclaredParametersFollowTheTable)
{
    const auto& list = controller().getDeclaredParameters();
    // The sizes are asserted first because the loop uses one index for the parameter list, the
    // slots and the table.
    ASSERT_EQ (list.size(), table::declared.size());
    ASSERT_EQ (list.size(), 130u);

    for (size_t k = 0; k < list.size(); ++k)
    {
        const auto& expected = table::declared[k];
        const auto& p = *list[k];
        SCOPED_TRACE (expected.name);

        EXPECT_EQ (p.getName(), expected.name);
        EXPECT_EQ (p.getIndex(), (int) k);
        EXPECT_EQ (controller().getParameterSlots()[k].get(), list[k].get()); // slots 0 to 129, in text order
        // Pointers are compared, not values: the list, the slots and the name map must share one
        // object, or a change made through one would not be seen through the others.
        EXPECT_EQ (controller().getDeclaredByName().at (expected.name).get(), list[k].get());
        EXPECT_FLOAT_EQ (p.getDefaultValue(), expected.defaultValue);
        EXPECT_FLOAT_EQ (p.getMinimum(), expected.minimum);
        EXPECT_FLOAT_EQ (p.getMaximum(), expected.maximum);
        EXPECT_EQ ((int) p.getType(), expected.type);
        EXPECT_EQ (p.getLabel(), labelOf (expected.label));

        // The load ends on the defaults: the stored column has no lasting effect.
        EXPECT_FLOAT_EQ (p.getValue(), expected.defaultValue);
    }

    // Slots go on behind the declared ones; 130 is the first that no declaration fills.
    EXPECT_EQ (controller().getParameterSlots()[130]->getName(), "untitled130");
    // These two have stored values that differ from their defaults, so they would show a load that
    // ended on the wrong column.
    EXPECT_EQ (declared ("op1modindex").getValue(), 1.0f);  // stored 0.791498
    EXPECT_EQ (declared ("monopoly").getValue(), 0.0f);     // stored 1
    EXPECT_EQ (declared ("op1carrierfreq").getLabel(), "O1 Freq ");
    EXPECT_EQ (declared ("chorusmix").getLabel(), "");
}

TEST_F (BuiltInPatch, ListenerParametersTakeNoSlotAndNoHostParameter)
{
    const auto& list = controller().getListenerParameters();
    ASSERT_EQ (list.size(), table::listeners.size());
    ASSERT_EQ (list.size(), 21u);

    for (size_t k = 0; k < list.size(); ++k)
    {
        const auto& expected = table::listeners[k];
        const auto& p = *list[k];
        SCOPED_TRACE (expected.name);

        EXPECT_EQ (p.getName(), expected.name);
        // Listeners are numbered from 0 in their own list, independently of the slot numbers of
        // the declared parameters.
        EXPECT_EQ (p.getIndex(), (int) k);
        EXPECT_EQ ((int) p.getType(), 3);
        EXPECT_EQ (p.getDefaultValue(), 0.0f);
        EXPECT_EQ (p.getValue(), 0.0f);
        EXPECT_FLOAT_EQ (p.getMinimum(), expected.minimum);
        EXPECT_FLOAT_EQ (p.getMaximum(), expected.maximum);
        EXPECT_EQ (controller().getListenerByName().at (expected.name).get(), list[k].get());
        // The name is looked for in the other two places as well: a listener must be neither among
        // the declared parameters nor known to the host, where getParameter gives nullptr for an
        // unknown identifier.
        EXPECT_EQ (controller().getDeclaredByName().count (expected.name), 0u);
        EXPECT_EQ (processor->getValueTreeState().getParameter (expected.name), nullptr);
    }
}

TEST_F (BuiltInPatch, VariablesHoldTheirValuesAndThePitchBendSetting)
{
    EXPECT_EQ (controller().getVariables().data().size(), table::variables.size());
    ASSERT_EQ (table::variables.size(), 25u);

    for (const auto& v : table::variables)
    {
        SCOPED_TRACE (v.name);
        // The factory setting "pitchBendAmount" (3) is written into its variable at construction;
        // the settings panel's menu follows and writes it again as six-decimal text.
        const std::string expected = std::string (v.name) == "pitchbendamt" ? "3.000000" : v.value;
        // Values are compared as text, so "3" would not pass for "3.000000". The fallback makes a
        // missing variable look different from one that holds an empty value.
        EXPECT_EQ (controller().findVariable (v.name).value_or ("<none>"), expected);
    }
}

TEST_F (BuiltInPatch, HeaderReplacesTheDefaults)
{
    for (const auto& item : table::header)
        EXPECT_EQ (controller().getHeaderProperty (item.key), item.value) << item.key;

    EXPECT_EQ (controller().getHeaderProperty ("canvas_ui_width"), "2700");

    // A key the patch lacks keeps the default the controller started with.
    auto lines = proj_blueprint;
    // The pair is removed with its comma and blank, so the remaining header keeps its form. Only
    // the copy is changed; the built-in lines stay as they are.
    const auto pair = lines[0].find ("canvas_ui_height=\"1800\", ");
    ASSERT_NE (pair, std::string::npos);
    lines[0].erase (pair, std::string ("canvas_ui_height=\"1800\", ").size());
    // The new processor is built before the old one is destroyed, and controller() refers to the
    // new one from here on.
    processor = test::makeProcessor (lines);

    EXPECT_EQ (controller().getHeaderProperty ("canvas_ui_height"), "600");
    EXPECT_EQ (controller().getHeaderProperty ("canvas_ui_width"), "2700");
    // The shorter header must not disturb the rest of the load, so the declarations are counted
    // again.
    EXPECT_EQ (controller().getDeclaredParameters().size(), 130u);
}

TEST_F (BuiltInPatch, HostParametersByGroup)
{
    EXPECT_EQ (processor->getParameters().size(), 106);

    const auto groups = hostGroups();
    ASSERT_EQ (groups.size(), table::hostGroups.size());

    // Each group lists its parameters in declaration order.
    std::map<std::string, std::vector<const table::Declared*>> expectedByGroup;

    // An empty group name marks a declaration that belongs to no host group. Walking the table
    // from its start gives each group its parameters in declaration order.
    for (const auto& d : table::declared)
        if (*d.group != 0)
            expectedByGroup[d.group].push_back (&d);

    for (size_t g = 0; g < groups.size(); ++g)
    {
        const auto& [name, parameters] = groups[g];
        SCOPED_TRACE (name);
        EXPECT_EQ (name, table::hostGroups[g].first);
        ASSERT_EQ ((int) parameters.size(), table::hostGroups[g].second);
        // For a group without declarations the index operator creates an empty list, so the empty
        // Reverb group compares 0 with 0.
        ASSERT_EQ (parameters.size(), expectedByGroup[name].size());

        for (size_t k = 0; k < parameters.size(); ++k)
        {
            const auto& expected = *expectedByGroup[name][k];
            auto* host = parameters[k];
            ASSERT_NE (host, nullptr);
            SCOPED_TRACE (expected.name);

            EXPECT_EQ (host->getParameterID().toStdString(), expected.name);
            // The table's label: the blank the patch text writes behind the last word is not the name's.
            EXPECT_EQ (host->getName (100).toStdString(), expected.label);
            EXPECT_EQ (host->getName (100).toStdString() + " ", labelOf (expected.label));
            EXPECT_FLOAT_EQ (host->getNormalisableRange().start, expected.minimum);
            EXPECT_FLOAT_EQ (host->getNormalisableRange().end, expected.maximum);
            // JUCE keeps defaults and values as positions from 0 to 1, so both are converted back
            // to the parameter's own range before they are compared with the table.
            EXPECT_FLOAT_EQ (host->convertFrom0to1 (host->getDefaultValue()), expected.defaultValue);
            EXPECT_FLOAT_EQ (host->convertFrom0to1 (host->getValue()), expected.defaultValue);

            // Types 1 and 6 become integer host parameters, all others float ones. The two casts
            // below check that a parameter is the one and not the other.
            const bool whole = expected.type == 1 || expected.type == 6;
            EXPECT_EQ (dynamic_cast<juce::AudioParameterInt*> (host) != nullptr, whole);
            EXPECT_EQ (dynamic_cast<juce::AudioParameterFloat*> (host) != nullptr, ! whole);

            if (! whole)
            {
                EXPECT_FLOAT_EQ (host->getNormalisableRange().interval, 0.01f);
            }
        }
    }

    // The 24 unused declarations have no host parameter; the reverb's stand in Global.
    int internal = 0;

    for (const auto& d : table::declared)
    {
        if (d.type == 7)
        {
            ++internal;
            EXPECT_EQ (processor->getValueTreeState().getParameter (d.name), nullptr) << d.name;
        }
    }

    EXPECT_EQ (internal, 24);
    EXPECT_EQ (processor->getValueTreeState().getParameter ("reverbmix")->getName (100), "Reverb Mix");
    EXPECT_EQ (groups[5].second[0]->getParameterID(), "portamento");
    EXPECT_EQ (processor->getValueTreeState().getParameter ("lfotouch")->getName (100), "O1 Freq LFO Aftertouch");
    EXPECT_TRUE (groups[4].second.empty()); // Reverb
}

TEST_F (BuiltInPatch, ValuesAreClampedAndTruncatedByType)
{
    // Whole-number types lose their fraction towards zero: -2.7 becomes -2, not -3, and 0.6
    // becomes 0. Values outside the range end on its limit, so 20 becomes 16, and op1modindex
    // keeps 0.25.
    const struct
    {
        const char* name;
        float set, expected;
    } cases[] = {
        { "op1modfreq", 2.7f, 2.0f },   { "op1modfreq", -2.7f, -2.0f }, { "op1modfreq", -9.0f, -4.0f },
        { "lfosyncrate", 20.0f, 16.0f }, { "lfosyncrate", 7.9f, 7.0f }, { "monopoly", 0.6f, 0.0f },
        { "op1modindex", 0.25f, 0.25f }, { "op1modindex", 3.0f, 1.0f },  { "tune", -1.5f, -1.0f },
        { "chorusmix", 0.5f, 0.5f },     { "keyscaleend", 200.0f, 127.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.name) + " " + std::to_string (c.set));
        auto& p = declared (c.name);
        // Starting from the default keeps the result of the case before from passing for this one.
        p.setValue (p.getDefaultValue());
        p.setValue (c.set);
        EXPECT_EQ (p.getValue(), c.expected);

        // The same through the host parameter: a host sends the position on the range.
        if (auto* host = processor->getValueTreeState().getParameter (c.name))
        {
            p.setValue (p.getDefaultValue());
            // The limit keeps the position between 0 and 1, so -9 on a range that starts at -4 is
            // sent as 0 and arrives as -4. The host's route must end on the same value as the
            // direct one.
            host->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, (c.set - p.getMinimum()) / (p.getMaximum() - p.getMinimum())));
            EXPECT_EQ (p.getValue(), c.expected);
        }
    }
}

// Repeats the main counts for a processor built without an explicit patch, whereas the fixture
// hands the lines over itself.
TEST (BuiltInPatchProcessor, DefaultConstructorLoadsTheBuiltInPatch)
{
    test::ScopedSettingsHome home;
    KestroTestAudioProcessor processor;
    auto& c = processor.getController();

    EXPECT_EQ (c.getDeclaredParameters().size(), 130u);
    EXPECT_EQ (c.getListenerParameters().size(), 21u);
    EXPECT_EQ (c.getVariables().data().size(), 25u);
    EXPECT_EQ (processor.getParameters().size(), 106);
    EXPECT_EQ (c.getHeaderProperty ("canvas_colour"), "141414");
    EXPECT_EQ (c.findVariable ("pitchbendamt").value_or (""), "3.000000");
    // Compares addresses: the controller has to return the built-in list itself and not a copy
    // with equal lines.
    EXPECT_EQ (&SimpleObjectController::builtInPatch(), &proj_blueprint);
}
