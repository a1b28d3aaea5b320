// The built-in instrument's randomisers: which chains each bus triggers, what they
// draw, and that a draw allocates nothing on the audio thread.

#include "InstrumentFixture.h"

#include "support/CaseNames.h"

namespace
{
using namespace instrument_play;
} // namespace

//==============================================================================
// Randomisers: one "random" and one "parametersetter" per chain, at the top level.
namespace
{
// One chain as the tests see it: where the draw is made and which parameter receives the result.
struct Randomiser
{
    // Borrowed from the controller's object list, so it is valid only while that controller and
    // its patch are alive.
    SimpleRandom* random;
    std::string parameter;
};

/** Pairs each chain's generator with its setter (a chain's objects lie together). */
std::vector<Randomiser> randomisers (SimpleObjectController& controller)
{
    std::vector<Randomiser> chains;
    // The generator still waiting for its setter. If a second generator came first, it would
    // replace this one, so the pairing relies on the order of objects in the patch.
    SimpleRandom* last = nullptr;

    for (auto* o : controller.getObjects())
    {
        if (o == nullptr)
            continue;

        // The generator is recognised by its type and the setter by its name attribute. The comma
        // operator stores the pair before it clears the pointer, so a later setter without a
        // generator of its own is not paired with an old one.
        if (auto* r = dynamic_cast<SimpleRandom*> (o))
            last = r;
        else if (o->getAttribute ("name") == "parametersetter" && last != nullptr)
            chains.push_back ({ last, o->getAttribute ("arg1") }), last = nullptr;
    }

    return chains;
}

// Merges the groups into one set, so a name listed twice counts once and the order of the groups
// has no effect.
std::set<std::string> namesOf (std::initializer_list<std::vector<const char*>> groups)
{
    std::set<std::string> names;

    for (const auto& g : groups)
        names.insert (g.begin(), g.end());

    return names;
}

// The names are looked up as patch parameters and must match exactly. The two operators do not
// follow one pattern ("timbrtouch" against "timbretouch2", "op1carrierfbenv" against
// "op2carrierfbenvamt"), so neither list can be made from the other by swapping the digit.
const std::vector<const char*> op1Timbre { "op1carrierfreq", "op1modfreq", "op1modindex", "op1modamt", "op1carrierfb", "op1modfb", "op1ringmod", "op1ampvel", "op1carrierfbvel", "op1modindexvel", "op1modfbvel", "op1carrierfbenv", "op1modfbenv", "op1modindexkey", "op1fixfreq", "op1modlimit", "amptouchamt", "timbrtouch", "lfotouch", "tremolotouch", "wahtouch", "op1volume" };
const std::vector<const char*> op2Timbre { "op2carrierfreq", "op2modfreq", "op2modindex", "op2modamt", "op2carrierfb", "op2modfb", "op2ringmod", "op2ampvel", "op2carrierfbvel", "op2modindexvel", "op2modfbvel", "op2carrierfbenvamt", "op2modfbenvamt", "op2modindexkey", "op2fixfreq", "op2modlimit", "amptouch2", "timbretouch2", "lfotouch2", "tremolotouch2", "wahtouch2", "op2volume" };
// The envelope groups are kept apart from the timbre groups because they also have buses of their
// own, "eg1random" and "eg2random".
const std::vector<const char*> eg1 { "op1volattack", "op1voldecay", "op1volsustain", "op1volrelease", "op1modattack", "op1moddecay", "op1modsustain", "op1modrelease", "op1modenvkey", "op1ampenvkey" };
const std::vector<const char*> eg2 { "op2volattack", "op2voldecay", "op2volsustain", "op2volrelease", "op2modattack", "op2moddecay", "op2modsustain", "op2modrelease", "op2modenvkey", "op2ampenvkey" };
// Shared by the operator's own bus and "modmacrorand", so a chain added here changes what is
// expected of both.
const std::vector<const char*> mod1 { "op1vibratoamt", "op1wahamount", "op1tremoloamt", "op1modenvrpt", "op1ampenvrpt" };
const std::vector<const char*> mod2 { "op2vibratoamt", "op2wahamount", "op2tremoloamt", "op2modenvrpt", "op2ampenvrpt" };
const std::vector<const char*> pitch { "pitchenvstart", "pitchenvattack", "pitchenvreleaselevel" };
const std::vector<const char*> lfo { "lforate", "lfowave", "lfosmooth", "lfointro", "lfonoisemix", "lfosamplehold", "lfosyncrate" };
const std::vector<const char*> fx { "reverbmix", "reverbsize", "reverbfilter", "reverbdensity", "reverblfodepth", "reverblforate" };

// A bus and the full set of parameters it must redraw; the comparison is exact, so an extra chain
// fails as surely as a missing one.
struct BusCase
{
    const char* bus;
    std::set<std::string> chains;
};

// GoogleTest prints a parameter through this operator, so a case shows up under its bus name.
std::ostream& operator<< (std::ostream& os, const BusCase& c) { return os << c.bus; }
} // namespace

TEST_F (Instrument, NinetyFiveRandomisersWriteTheTablesParameters)
{
    const auto chains = randomisers (controller());
    ASSERT_EQ (chains.size(), 95u);

    std::set<std::string> written;

    for (const auto& c : chains)
    {
        // The setter names its parameter by text, and a misspelt name would otherwise leave a
        // chain that writes nowhere.
        EXPECT_TRUE (controller().getDeclaredByName().count (c.parameter) == 1) << c.parameter;
        written.insert (c.parameter);
    }

    // The groups add up to 22 + 22 + 10 + 10 + 5 + 5 + 3 + 7 + 6 and five single names, which is
    // 95.
    const auto all = namesOf ({ op1Timbre, op2Timbre, eg1, eg2, mod1, mod2, pitch, lfo, fx, { "crossmod", "op1pan", "op1pantrem", "op2pan", "op2pantrem" } });
    // Together with the 95 chains counted above, equal sets of 95 names mean that no parameter is
    // written by two chains.
    EXPECT_EQ (written, all);

    const auto count = [this] (const std::string& name)
    {
        return std::count_if (controller().getObjects().begin(), controller().getObjects().end(), [&] (SimpleObject* o) { return o != nullptr && o->getAttribute ("name") == name; });
    };

    // Equal to the number of pairs found, so the pairing has not passed over a setter or a
    // generator.
    EXPECT_EQ (count ("parametersetter"), 95);
    EXPECT_EQ (count ("random"), 95);
}

class RandomiserBuses : public Instrument, public ::testing::WithParamInterface<BusCase>
{
};

// Observes the generators and not the parameters: a draw may happen to write the value a parameter
// already had, but it still moves the generator's state.
TEST_P (RandomiserBuses, TriggerExactlyTheirChains)
{
    const auto& c = GetParam();
    const auto chains = randomisers (controller());

    // Whatever a message on the bus carries, it acts as a bang: a bare notification, and a
    // bang, a number or a text (short or long) published as a "send" in the patch does.
    const std::string item = std::string (" arg1=\"") + c.bus;
    // Built outside the patch from the same kind of attribute text, so the payload passes through
    // a real "send" object on its way to the bus.
    SimpleSend sender (1, &item);
    sender.setController (&controller());
    const float number = 0.25f;

    // The closures hold references to the sender, the number and the case, which is fine because
    // they are called only inside this test.
    const std::pair<const char*, std::function<void()>> payloads[] = {
        { "no payload", [&] { controller().notify (c.bus, nullptr); } },
        { "bang", [&] { sender.bang (0); } },
        { "number", [&] { sender.floatvalue (0, &number); } },
        { "text", [&] { sender.stringvalue (0, "randomise"); } },
        { "short text", [&] { sender.stringvalue (0, "x"); } },
    };

    for (const auto& [kind, publish] : payloads)
    {
        SCOPED_TRACE (kind);
        // Taken afresh for each payload, since the previous one has already moved the generators
        // on.
        std::map<std::string, uint32_t> before;

        for (const auto& r : chains)
            before[r.parameter] = r.random->getState();

        publish();

        std::set<std::string> drawn;

        for (const auto& r : chains)
        {
            const auto steps = r.random->getState() != before[r.parameter];

            if (steps)
            {
                // One draw uses two generator steps, so a chain reached twice by the same message
                // would stand four steps on and fail the check below.
                drawn.insert (r.parameter);
                // Exactly one draw: two generator steps from the old state.
                EXPECT_EQ (r.random->getState(), SimpleRandom::nextState (SimpleRandom::nextState (before[r.parameter]))) << r.parameter;
            }
        }

        // Compares in both directions: each listed chain has drawn, and none outside the list has.
        EXPECT_EQ (drawn, c.chains);
    }

    // The sender is local to the test while the controller belongs to the fixture, so the link is
    // cut before the sender goes out of scope.
    sender.setController (nullptr);
}

// Chains may hang on several buses: "op1volume" is drawn by "op1rand", "timbremacrorand" and
// "bigrand", and the pitch group by "modmacrorand" and "bigrand". The "nobody" case has no
// listeners, so it shows that the check does not report draws of its own making.
INSTANTIATE_TEST_SUITE_P (
    Bus, RandomiserBuses,
    ::testing::Values (
        BusCase { "op1rand", namesOf ({ op1Timbre, eg1, mod1, { "op1pan", "op1pantrem" } }) },
        BusCase { "op2rand", namesOf ({ op2Timbre, eg2, mod2, { "op2pan", "op2pantrem" } }) },
        BusCase { "timbremacrorand", namesOf ({ op1Timbre, op2Timbre, { "crossmod" } }) },
        BusCase { "modmacrorand", namesOf ({ mod1, mod2, pitch }) },
        BusCase { "eg1random", namesOf ({ eg1 }) },
        BusCase { "eg2random", namesOf ({ eg2 }) },
        BusCase { "lforandom", namesOf ({ lfo }) },
        BusCase { "effectrandom", namesOf ({ fx }) },
        BusCase { "bigrand", namesOf ({ pitch, { "op1volume", "op2volume", "op1ampenvkey", "op2ampenvkey", "crossmod" } }) },
        BusCase { "nobody", {} }),
    test::PrintedName());

TEST_F (Instrument, VisualiserClickRandomisesTheWholePatch)
{
    const auto chains = randomisers (controller());
    // Macros, tuning, level and mode settings, which have no randomiser and must come through a
    // click unchanged.
    const char* untouched[] = { "op1modenvscale", "op2envscale", "oscbalance", "timbre", "modulation", "effects", "portamento", "tune", "volume", "monopoly", "lfosync" };
    std::map<std::string, float> kept;

    for (const auto* name : untouched)
        kept[name] = controller().getDeclaredByName().at (name)->getValue();

    // Keyed by generator and not by parameter, as the states are all that is compared.
    std::map<SimpleRandom*, uint32_t> before;

    for (const auto& r : chains)
        before[r.random] = r.random->getState();

    controller().notify ("vizclick", nullptr);

    for (const auto& r : chains)
        EXPECT_NE (r.random->getState(), before[r.random]) << r.parameter;

    // Exact float equality is right here, because an untouched parameter is not written at all.
    for (const auto* name : untouched)
        EXPECT_EQ (controller().getDeclaredByName().at (name)->getValue(), kept[name]) << name;

    // Shaped values stay in their bounds.
    const auto value = [this] (const char* name) { return controller().getDeclaredByName().at (name)->getValue(); };
    // The pan shape is 0.4 × (2u - 1)⁹, which cannot leave -0.4..0.4 for a draw between 0 and 1.
    EXPECT_LE (std::abs (value ("op1pan")), 0.4f);
    EXPECT_LE (std::abs (value ("op2pan")), 0.4f);
    // The volume is held to at least 0.4, so a randomised patch does not end up with a silent
    // operator.
    EXPECT_GE (value ("op1volume"), 0.4f);
    EXPECT_GE (value ("op2volume"), 0.4f);
    EXPECT_TRUE (value ("reverbmix") >= 0.24f && value ("reverbmix") <= 0.7f);
    EXPECT_LE (value ("lfointro"), 1.0f);

    // The chains that write u unshaped hold different values: the generators start apart.
    const char* unshaped[] = { "op1ampvel", "op1carrierfbvel", "op1modindexvel", "op1modfbvel", "op1carrierfbenv", "op1modfbenv", "op2ampvel", "op2carrierfbvel", "op2modindexvel", "op2modfbvel",
                               "op2carrierfbenvamt", "op2modfbenvamt", "op1volsustain", "op1modattack", "op1moddecay", "op1modrelease", "op2voldecay", "op2volsustain", "op2modattack",
                               "op2moddecay", "op2modrelease", "op1modenvrpt", "op1ampenvrpt", "op2modenvrpt", "op2ampenvrpt", "reverbsize", "reverbdensity", "reverblfodepth", "reverblforate" };
    // Equal values collapse in a set, so two generators that started from the same state would
    // make it smaller than the list of 29 names.
    std::set<float> values;

    for (const auto* name : unshaped)
        values.insert (value (name));

    EXPECT_EQ (values.size(), std::size (unshaped));
}

// The first randomise is measured on its own, because storage that is set up on first use would
// show there and not in later calls.
TEST_F (Instrument, MacroSectionRandomiseDoesNotAllocate)
{
    // The macro-section buttons publish on the audio thread.
    EXPECT_EQ (::test::allocationsOnAudioThread ([this] { controller().notify ("timbremacrorand", nullptr); }), 0) << "first randomise";
    // Runs the audio between the two measurements, so the second randomise is checked on an
    // instrument that is already playing.
    play();
    EXPECT_NO_ALLOCATION_ON_AUDIO_THREAD (controller().notify ("timbremacrorand", nullptr));
}

TEST_F (Instrument, RandomisedSharesOverManyDraws)
{
    // Each chain is started at its generator, which is all its receive does: the
    // shares come from the real chains, while the other chains of their buses
    // (whose wiring the bus cases check) need not run a hundred thousand times.
    constexpr int draws = 100000;
    const auto value = [this] (const char* name) { return controller().getDeclaredByName().at (name)->getValue(); };
    const auto chains = randomisers (controller());
    std::vector<SimpleRandom*> generators;

    for (const char* name : { "op1modfreq", "op2modfreq", "pitchenvreleaselevel", "lfosyncrate" })
    {
        const auto found = std::find_if (chains.begin(), chains.end(), [name] (const Randomiser& r) { return r.parameter == name; });
        // Stops the test before the end iterator is dereferenced on the next line.
        ASSERT_NE (found, chains.end()) << name;
        generators.push_back (found->random);
    }

    int op1RatioZero = 0, op2RatioZero = 0, pitchEndZero = 0;
    // Counts by index, so a value outside the expected range adds an entry of its own instead of
    // being lost.
    std::map<int, int> syncRates;

    for (int k = 0; k < draws; ++k)
    {
        for (auto* generator : generators)
            generator->bang (0);

        // The comparison adds 0 or 1. A small negative value truncates to -0.0, which compares
        // equal to 0 and is counted too.
        op1RatioZero += value ("op1modfreq") == 0.0f;
        op2RatioZero += value ("op2modfreq") == 0.0f;
        pitchEndZero += value ("pitchenvreleaselevel") == 0.0f;
        ++syncRates[(int) value ("lfosyncrate")];

        if (k % 64 == 0)
            play(); // lets the voices take the queued values
    }

    // In percent. With 100000 draws the spread of a share near 62 is about 0.15, so a tolerance of
    // 1.0 leaves ample room for chance.
    const auto share = [] (int n) { return 100.0 * n / draws; };
    // (2u - 1)^3 * 4.2 truncates to 0 below 1/4.2: u within 0.5 +- 0.5 * (1/4.2)^(1/3).
    EXPECT_NEAR (share (op1RatioZero), 100.0 * std::cbrt (1.0 / 4.2), 1.0);
    // The fifth power with a factor of 4.5 gives a share of (1 / 4.5)^(1/5), about 74.0, against
    // about 62.0 for the first operator.
    EXPECT_NEAR (share (op2RatioZero), 100.0 * std::pow (1.0 / 4.5, 0.2), 1.0);
    EXPECT_NEAR (share (pitchEndZero), 90.0, 1.0);

    // The draw is stretched to 0..16.99 and truncated. Indexes 0 to 15 each cover a full unit,
    // about 5.89 percent, and 16 only the last 0.99, about 5.83.
    for (int i = 0; i <= 15; ++i)
        EXPECT_NEAR (share (syncRates[i]), 100.0 / 16.99, 1.0) << "index " << i;

    EXPECT_NEAR (share (syncRates[16]), 100.0 * 0.99 / 16.99, 1.0);
    // The lookups above have created entries 0 to 16 even if one was never drawn, so a size of 17
    // means that no other index came up.
    EXPECT_EQ (syncRates.size(), 17u);
}

TEST_F (Instrument, RandomiserRowsShapeTheDraw)
{
    const auto chains = randomisers (controller());
    const auto value = [this] (const std::string& name) { return (double) controller().getDeclaredByName().at (name)->getValue(); };
    // Applies the lower bound first and the upper bound second, on doubles.
    const auto lim = [] (double x, double lo, double hi) { return std::min (hi, std::max (lo, x)); };

    // Each row restates a chain's curve on its own, as a check on the patch. For example,
    // "op1modfreq" at u = 0.9 gives 4.2 × 0.8³ = 2.15, truncated to 2, and "lfowave" at 0.99 gives
    // 4.55, truncated to 4.
    const struct
    {
        const char* parameter;
        // The bus that starts the chain. Other chains on it draw as well, but from their own
        // generators, so they do not disturb the row.
        const char* bus;
        std::function<double (double)> shape; // the draw u to the written value
    } rows[] = {
        { "op1modindex", "op1rand", [] (double u) { return std::sqrt (u); } },
        { "op1modindexkey", "op1rand", [] (double u) { return 2.0 * (u - 0.5); } },
        { "lfotouch", "op1rand", [&] (double u) { return lim (3.0 * u - 2.0, 0.0, 1.0); } },
        { "op1volume", "op1rand", [&] (double u) { return lim (std::pow (u, 0.2), 0.4, 1.0); } },
        { "op1volrelease", "eg1random", [] (double u) { return 0.8 * u * u * u; } },
        { "op1pan", "op1rand", [] (double u) { return 0.4 * std::pow (2.0 * u - 1.0, 9.0); } },
        { "op1carrierfreq", "op1rand", [&] (double u) { return std::trunc (lim (10.0 * std::pow (u, 4.0), 1.0, 10.0)); } },
        { "op1modfreq", "op1rand", [&] (double u) { return std::trunc (lim (u > 0.5 ? 4.2 * std::pow (2.0 * u - 1.0, 3.0) : -4.2 * std::pow (2.0 * u, 3.0), -4.0, 4.0)); } },
        { "lfowave", "lforandom", [&] (double u) { return std::trunc (lim (4.6 * u, 0.0, 4.0)); } },
        { "reverbmix", "effectrandom", [&] (double u) { return lim (u * u * u, 0.24, 0.7); } },
        { "pitchenvattack", "modmacrorand", [] (double u) { return std::pow (u, 13.0); } },
    };

    // Three widely spaced starting states, so that a row is tried at several places on its curve.
    for (const uint32_t seed : { 12345u, 987654321u, 2000000000u })
    {
        for (const auto& row : rows)
        {
            const auto found = std::find_if (chains.begin(), chains.end(), [&] (const Randomiser& r) { return r.parameter == row.parameter; });
            ASSERT_NE (found, chains.end()) << row.parameter;

            // The draw the generator makes from this state, as one single-precision number.
            const uint32_t x1 = SimpleRandom::nextState (seed), x2 = SimpleRandom::nextState (x1);
            const double span = SimpleRandom::modulus - 1.0;
            // Two steps make one number: the second supplies the coarse part and the first fills
            // in below it. With both states from 1 to modulus - 1, the result runs from 0 to just
            // under 1 before the cast, which matches the generator's single precision.
            const double u = (float) (((x2 - 1.0) * span + (x1 - 1.0)) / (span * span));

            // Must come directly before the notification, since any draw in between would move the
            // state away from the one u was worked out from.
            found->random->seed (seed);
            controller().notify (row.bus, nullptr);
            EXPECT_NEAR (value (row.parameter), row.shape (u), 1e-5) << row.parameter << " u " << u;
        }
    }
}

// The generators must start differently for each load, or two instances of the same patch would
// randomise to the same sound.
TEST_F (Instrument, TwoLoadsDrawDifferentValues)
{
    auto second = test::makeProcessor (proj_blueprint);
    // The first two are drawn by "op1rand" and the last by "effectrandom", which is why both buses
    // are notified.
    const char* names[] = { "op1ampvel", "op1modattack", "reverbsize" };

    // The cast gives both list entries the same pointer type, which the braced list needs. Both
    // instances receive the same messages in the same order, so only their starting states can
    // make the values differ.
    for (SimpleObjectController* c : { &controller(), static_cast<SimpleObjectController*> (&second->getController()) })
        for (const char* bus : { "op1rand", "effectrandom" })
            c->notify (bus, nullptr);

    for (const auto* name : names)
        EXPECT_NE (controller().getDeclaredByName().at (name)->getValue(), second->getController().getDeclaredByName().at (name)->getValue()) << name;
}
