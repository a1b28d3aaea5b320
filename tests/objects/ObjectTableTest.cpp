/*
 * Compares the factory's registered object names with a fixed list and builds one object under
 * each name. The first test pins the size of the list, the second fills a factory of its own and
 * checks names and port counts, and the third uses the shared registry, whose contents stay for
 * the rest of the process. The check runs from the factory to the list only: a listed name that
 * nobody registered goes unreported.
 */
#include "engine/SimpleFactory.h"
#include "engine/SimpleObject.h"
#include "objects/ObjectTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace
{
// Every name the instrument's patches may use. A registered name must be on this
// list, so a misspelt registration cannot slip in.
const std::set<std::string> vocabulary {
    // control, MIDI and sub-patch objects
    "+", "-", "*", "/", "pow", "max", "==", "!=", ">", "<", ">=", "<=", "&", "|", "&&", "||", "<<", ">>", "%", "mod",
    "div", "sin", "cos", "tan", "atan", "sqrt", "log", "exp", "abs", "wrap", "clip", "random", "split", "join", "mtof",
    "ftom", "spigot", "switch", "curve", "range", "count",
    "knobui", "drawline", "number", "numberbox", "message", "bangui", "label", "sliderui", "switchui", "buttonui",
    "textbuttonui", "multitextbuttonui", "optionmenu", "changeuiheight", "changeuiwidth", "changeuiimage", "graph",
    "setvariable", "getvariable", "send", "receive", "loadbang", "print", "bang", "float", "int", "symbol", "array",
    "tabread", "tabwrite", "patchhandler", "patchbrowser",
    "template", "container", "inlet", "outlet", "inlet~", "outlet~", "mouseMoved", "dac~", "midiin", "midicc", "midipb",
    "midipp", "midicp",
    "undoredo", "tempo", "pluginformat", "audiosettings", "batchstart", "patchchanged", "randomword", "parametersetter",
    "parametergetter",
    // signal objects
    "moog~", "moog2~", "moog3~", "moog4~", "stereodelay~", "reverb", "mxreverb", "biquad~", "templateobject",
    "bitcrusher", "allpass", "osc~", "phasor~", "triangle~", "saw~", "pblep~", "mblep~", "blpulse~", "fbcomb~",
    "ffcomb~", "samplecountdown~", "vexchorus", "line~", "select", "stereomixer~", "metro", "fbfm~", "+~", "-~", "*~",
    "/~", "max~", "min~", "clip~", "split~", "join~", "sig~", "pow~", "rms~", "snapshot~", "lfo", "env~", "operator~",
    "pink~", "white~", "uwhite~", "prob~", "onepole~", "onepolehp~", "bandpass~", "onepole4s~", "onepolehpos~",
    "delwrite~", "delread~", "delay~", "tabread~", "tabwrite~", "aenv~", "penv~", "obsvf~", "cheb~", "softclip~",
    "blsoftclip~", "softclip2~", "sigmoid~", "tanh~", "pbleplim~", "dsplim~", "formantfilter", "analogue~",
    // voices and allocation
    "multiout~", "multitimbre~", "mono", "poly", "wbzvoice", "qm7fmosc~", "qm7vis", "qm7voice~", "qm7env",
    // drawing layer objects
    "triangle", "2xscope", "meter", "modifierui", "numberboxsig", "filterview", "imageui", "radiobuttons",
    "pitchenvcontrol", "simplebutton", "keyboardui", "envelopegraph", "simpleFFT", "scope", "interfacetest",
    "testuislider",
};
} // namespace

// The set merges duplicates, so this counts distinct names. Adding or removing a name means
// changing the number too, which makes an accidental edit of the list show up.
TEST (ObjectTable, VocabularyHas190Names)
{
    EXPECT_EQ (vocabulary.size(), 190u);
}

TEST (ObjectTable, EveryRegisteredNameIsInTheVocabularyAndCreatable)
{
    // A local factory, so the result does not depend on what other tests did to the shared one.
    SimpleFactory table;
    lumetra::fillObjectTable (table);

    for (const auto& name : table.getNames())
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (vocabulary.count (name), 1u) << "registered under a name the patches do not use";

        // The caller owns what Create returns. Each object must be constructible with 0 and a null
        // pointer for the other arguments, that is, without a loaded patch around it. A null
        // result ends the whole test at that name.
        std::unique_ptr<SimpleObject> object (table.Create (name, 0, nullptr));
        ASSERT_NE (object, nullptr);
        // The stated count and the ports really made must agree. A negative count would turn into
        // a huge number in the cast and fail as well.
        EXPECT_EQ ((size_t) object->getNumInlets(), object->getInlets().size());
        EXPECT_EQ ((size_t) object->getNumOutlets(), object->getOutlets().size());
    }
}

TEST (ObjectTable, InstalledTableFillsTheRegistryOnce)
{
    lumetra::installObjectTable();
    auto& registry = SimpleFactory::Instance();
    // Read after the first Instance call, so names added by that call are included. Later calls
    // must return the same object and add nothing.
    const auto before = registry.getNames().size();
    EXPECT_EQ (&SimpleFactory::Instance(), &registry);
    EXPECT_EQ (registry.getNames().size(), before);
    // Lookup is case-sensitive: the list has "knobui", and an unknown name gives null.
    EXPECT_EQ (registry.Create ("Knobui", 0, nullptr), nullptr);
}
