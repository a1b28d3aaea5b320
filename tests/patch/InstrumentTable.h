/*
 * Fixed reference data with no logic: plain aggregates filled by position and the constant lists
 * built from them. The order of rows is itself data, since a declared parameter's slot is its
 * index, so a row put in the middle moves the slot of each row after it. The lists depend on one
 * another through the group names: the sizes in hostGroups have to equal the number of declared
 * rows that carry each name. Numbers are held as floats for parameters but as text for header
 * pairs and variables, so those two need a comparison of text, not of value.
 */
#pragma once

// The instrument's declarations as the product defines them: the header, the 130
// declared parameters, the 21 listener parameters and the 25 patch variables, each
// in the order of the patch text. Tests compare the embedded patch against these.

#include <string>
#include <vector>

namespace test::instrument
{
// Both members are pointers to string literals, which live as long as the program, so copying an
// item is cheap and nothing has to be freed. Since both have the same type, a pair written the
// wrong way round would still compile.
struct HeaderItem
{
    // Part of the ascending order, so a new pair belongs at its sorted place: canvas_ui_width
    // comes before canvas_width because 'u' sorts before 'w'.
    const char* key;
    // Kept as text because the spelling counts: the canvas width is "20000" while the window width
    // is "2700.000000". An empty value, as for canvas_image, still stands for a pair that is
    // present, not for one left out.
    const char* value;
};

/** The header pairs in text order (ascending keys). */
inline const std::vector<HeaderItem> header {
    { "canvas_colour", "141414" }, { "canvas_height", "20000" },        { "canvas_image", "" },
    { "canvas_mode", "1" },        { "canvas_ui_height", "1800" },       { "canvas_ui_width", "2700" },
    { "canvas_width", "20000" },   { "incremental_version", "667" },     { "kestro_version", "1" },
    { "major_version", "0" },      { "minor_version", "1" },             { "window_height", "1003.000000" },
    { "window_width", "2700.000000" },
};

/** One declared parameter; slot = position in the list. group is empty for the
    types without a host parameter. */
struct Declared
{
    // The key to find a row by, as labels repeat. Comparing this pointer with another const char*
    // by == compares addresses, so make a std::string of one side first.
    const char* name;
    // The order is default, minimum, maximum, and a mix-up between these three floats compiles
    // silently. In each row the default lies within the range, sometimes on its edge:
    // op1carrierfreq has 1, 1, 10, so its default is its minimum, while op1modfreq has 0, -4, 4
    // and starts in the middle.
    float defaultValue, minimum, maximum;
    // The rows use 0, 1, 5, 6 and 7; the listeners' 3 does not occur here. Rows of type 1 have
    // whole numbers for default, range and stored value, 6 belongs to monopoly alone, and the rows
    // of type 7 are exactly those with an empty group. Being an int between floats, it also guards
    // the column order: a fractional float literal in this place is a narrowing error in a braced
    // list.
    int type;
    // A second value beside the default, and the two must not be confused: op1volume has default
    // 0.5 but 0.949787 here, and monopoly has 0 and 1. It lies within the row's range. Rows of
    // type 5 hold their default here, such as volume with 0.8 twice, and rows of type 7 hold 0.
    // The fractions have at most six decimals, so 3e-06f for op1modfb is 0.000003.
    float stored;
    // Not unique: sixteen rows share "unused" and the eight chorus and delay rows have an empty
    // label. It need not resemble the name either, as crossmod is labelled "O2 Xmod".
    const char* label;
    // Has to match a name in hostGroups exactly when it is not empty. The name of a parameter does
    // not decide it: crossmod counts towards OPR2, and the six reverb parameters carry "Global",
    // which is why the Reverb group has size 0.
    const char* group;
};

// The row count and the group sizes check each other: 130 rows less the 24 of type 7 leave 106,
// and 39 + 40 + 8 + 6 + 0 + 13 is also 106. Adding a row, moving it to another group or changing
// its type to or from 7 therefore means changing hostGroups as well. For slots, op1carrierfreq is
// at index 0 and lfosyncrate at index 129.
inline const std::vector<Declared> declared {
    { "op1carrierfreq", 1.0f, 1.0f, 10.0f, 1, 1.0f, "O1 Freq", "OPR1" },
    { "op1modfreq", 0.0f, -4.0f, 4.0f, 1, 1.0f, "O1 Ratio", "OPR1" },
    { "op1modindex", 1.0f, 0.0f, 1.0f, 0, 0.791498f, "O1 Timbre", "OPR1" },
    { "op1volume", 0.5f, 0.0f, 1.0f, 0, 0.949787f, "O1 Volume", "OPR1" },
    { "op1carrierfb", 0.0f, 0.0f, 1.0f, 0, 0.907789f, "O1 Distort", "OPR1" },
    { "op1modfb", 0.0f, 0.0f, 1.0f, 0, 3e-06f, "O1 Bright", "OPR1" },
    { "op1volattack", 0.0f, 0.0f, 1.0f, 0, 0.044016f, "O1 Amp Env Attack", "OPR1" },
    { "op1voldecay", 0.0f, 0.0f, 1.0f, 0, 0.811038f, "O1 Amp Env Decay", "OPR1" },
    { "op1volsustain", 1.0f, 0.0f, 1.0f, 0, 0.084081f, "O1 Amp Env Sustain", "OPR1" },
    { "op1volrelease", 0.0f, 0.0f, 1.0f, 0, 0.337474f, "O1 Amp Env Release", "OPR1" },
    { "op1modattack", 0.0f, 0.0f, 1.0f, 0, 0.899401f, "O1 Mod Env Attack", "OPR1" },
    { "op1moddecay", 0.0f, 0.0f, 1.0f, 0, 0.746711f, "O1 Mod Env Decay", "OPR1" },
    { "op1modsustain", 1.0f, 0.0f, 1.0f, 0, 0.001167f, "O1 Mod Env Sustain", "OPR1" },
    { "op1modrelease", 0.0f, 0.0f, 1.0f, 0, 0.44133f, "O1 Mod Env Release", "OPR1" },
    { "op1carrierfbamt", 0.0f, 0.0f, 1.0f, 7, 0.0f, "unused", "" },
    { "op1modfbamt", 0.0f, 0.0f, 1.0f, 7, 0.0f, "unused", "" },
    { "op1modamt", 0.0f, 0.0f, 1.0f, 0, 0.885274f, "O1 Timbre Env", "OPR1" },
    { "op1pan", 0.0f, -1.0f, 1.0f, 0, 0.012402f, "O1 Pan", "OPR1" },
    { "op1carrierfbenvamt", 0.0f, 0.0f, 1.0f, 7, 0.0f, "unused", "" },
    { "op1modfbenvamt", 0.0f, 0.0f, 1.0f, 7, 0.0f, "unused", "" },
    { "op1waveform", 0.0f, 0.0f, 1.0f, 7, 0.0f, "unused", "" },
    { "op1ampvel", 0.0f, 0.0f, 1.0f, 0, 0.758956f, "O1 Volume Velocity", "OPR1" },
    { "op1carrierfbvel", 0.0f, 0.0f, 1.0f, 0, 0.213093f, "O1 Distort Velocity", "OPR1" },
    { "op1modindexvel", 0.0f, 0.0f, 1.0f, 0, 0.813175f, "O1 Timbre Velocity", "OPR1" },
    { "op1modindexkey", 0.0f, -1.0f, 1.0f, 0, -0.611833f, "O1 Timbre Keyscale", "OPR1" },
    { "op1modfbvel", 0.0f, 0.0f, 1.0f, 0, 0.209618f, "O1 Bright Velocity", "OPR1" },
    { "op1tremoloamt", 0.0f, 0.0f, 1.0f, 0, 0.119947f, "O1 Volume LFO", "OPR1" },
    { "op1wahamount", 0.0f, 0.0f, 1.0f, 0, 0.075841f, "O1 Timbre LFO", "OPR1" },
    { "op1vibratoamt", 0.0f, 0.0f, 1.0f, 0, 0.086394f, "O1 Freq LFO", "OPR1" },
    { "op2carrierfreq", 1.0f, 1.0f, 10.0f, 1, 1.0f, "O2 Freq", "OPR2" },
    { "op2modfreq", 0.0f, -4.0f, 4.0f, 1, 0.0f, "O2 Ratio", "OPR2" },
    { "op2modindex", 1.0f, 0.0f, 1.0f, 0, 0.923349f, "O2 Timbre", "OPR2" },
    { "op2carrierfb", 0.0f, 0.0f, 1.0f, 0, 0.041193f, "O2 Distort", "OPR2" },
    { "op2modfb", 0.0f, 0.0f, 1.0f, 0, 0.17907f, "O2 Bright", "OPR2" },
    { "op2volattack", 0.0f, 0.0f, 1.0f, 0, 0.125613f, "O2 Amp Env Attack", "OPR2" },
    { "op2voldecay", 0.0f, 0.0f, 1.0f, 0, 0.536768f, "O2 Amp Env Decay", "OPR2" },
    { "op2volsustain", 1.0f, 0.0f, 1.0f, 0, 0.662579f, "O2 Amp Env Sustain", "OPR2" },
    { "op2volrelease", 0.0f, 0.0f, 1.0f, 0, 0.496579f, "O2 Amp Env Release", "OPR2" },
    { "op2modattack", 0.0f, 0.0f, 1.0f, 0, 0.060403f, "O2 Mod Env Attack", "OPR2" },
    { "op2moddecay", 0.0f, 0.0f, 1.0f, 0, 0.165824f, "O2 Mod Env Decay", "OPR2" },
    { "op2modsustain", 1.0f, 0.0f, 1.0f, 0, 0.00044f, "O2 Mod Env Sustain", "OPR2" },
    { "op2modrelease", 0.0f, 0.0f, 1.0f, 0, 0.356279f, "O2 Mod Env Release", "OPR2" },
    { "op2carrierfbamt", 0.0f, 0.0f, 1.0f, 7, 0.0f, "unused", "" },
    { "op2modfbamt", 0.0f, 0.0f, 1.0f, 7, 0.0f, "unused", "" },
    { "op2modamt", 0.0f, 0.0f, 1.0f, 0, 0.915104f, "O2 Timbre Env", "OPR2" },
    { "op2pan", 0.0f, -1.0f, 1.0f, 0, 0.141057f, "O2 Pan", "OPR2" },
    { "op2carrierfbenvamt", 0.0f, 0.0f, 1.0f, 0, 0.012674f, "O2 Distort Env", "OPR2" },
    { "op2modfbenvamt", 0.0f, 0.0f, 1.0f, 0, 0.288161f, "O2 Bright Env", "OPR2" },
    { "op2waveform", 0.0f, 0.0f, 1.0f, 7, 0.0f, "unused", "" },
    { "op2ampvel", 0.0f, 0.0f, 1.0f, 0, 0.986255f, "O2 Volume Velocity", "OPR2" },
    { "op2carrierfbvel", 0.0f, 0.0f, 1.0f, 0, 0.233482f, "O2 Distort Velocity", "OPR2" },
    { "op2modindexvel", 0.0f, 0.0f, 1.0f, 0, 0.95815f, "O2 Timbre Velocity", "OPR2" },
    { "op2modindexkey", 0.0f, -1.0f, 1.0f, 0, 0.074456f, "O2 Timbre Keyscale", "OPR2" },
    { "op2modfbvel", 0.0f, 0.0f, 1.0f, 0, 0.230007f, "O2 Bright Velocity", "OPR2" },
    { "op2tremoloamt", 0.0f, 0.0f, 1.0f, 0, 0.001126f, "O2 Volume LFO", "OPR2" },
    { "op2wahamount", 0.0f, 0.0f, 1.0f, 0, 3.7e-05f, "O2 Timbre LFO", "OPR2" },
    { "op2vibratoamt", 0.0f, 0.0f, 1.0f, 0, 0.689334f, "O2 Freq LFO", "OPR2" },
    { "lforate", 0.0f, 0.0f, 1.0f, 0, 0.840501f, "LFO Rate", "LFO" },
    { "lfointro", 0.0f, 0.0f, 2.0f, 0, 0.053611f, "LFO Intro", "LFO" },
    { "portamento", 0.0f, 0.0f, 1.0f, 5, 0.0f, "Glide", "Global" },
    { "pitchenvstart", 0.0f, -1.0f, 1.0f, 0, -0.957073f, "Pitch Env Start", "Global" },
    { "pitchenvattack", 0.0f, 0.0f, 1.0f, 0, 0.319814f, "Pitch Env Time", "Global" },
    { "pitchenvattacklevel", 0.0f, -1.0f, 1.0f, 7, 0.0f, "unused", "" },
    { "pitchenvdecay", 0.0f, 0.0f, 1.0f, 7, 0.0f, "unused", "" },
    { "pitchenvrelease", 0.0f, 0.0f, 1.0f, 7, 0.0f, "unused", "" },
    { "pitchenvreleaselevel", 0.0f, -1.0f, 1.0f, 0, 0.0f, "Pitch Env End", "Global" },
    { "crossmod", 0.0f, 0.0f, 1.0f, 0, 0.139602f, "O2 Xmod", "OPR2" },
    { "tune", 0.0f, -1.0f, 1.0f, 5, 0.0f, "Tune", "Global" },
    { "op1ringmod", 0.0f, 0.0f, 1.0f, 0, 0.002385f, "O1 Ringmod", "OPR1" },
    { "op2ringmod", 0.0f, 0.0f, 1.0f, 0, 0.148752f, "O2 Ringmod", "OPR2" },
    { "detune", 0.0f, 0.0f, 1.0f, 7, 0.0f, "unused", "" },
    { "volume", 0.8f, 0.0f, 1.0f, 5, 0.8f, "Volume", "Global" },
    { "lfowave", 0.0f, 0.0f, 4.0f, 1, 1.0f, "LFO Wave", "LFO" },
    { "lfosmooth", 0.0f, 0.0f, 1.0f, 0, 0.919306f, "LFO Smooth", "LFO" },
    { "op1carrierfbenv", 0.0f, 0.0f, 1.0f, 0, 0.29f, "O1 Distort Env", "OPR1" },
    { "op1modfbenv", 0.0f, 0.0f, 1.0f, 0, 0.041393f, "O1 Bright Env", "OPR1" },
    { "op1modfixfreq", 0.0f, 0.0f, 1.0f, 7, 0.0f, "unused", "" },
    { "lfonoisemix", 0.0f, 0.0f, 1.0f, 0, 0.028835f, "LFO Noise", "LFO" },
    { "lfosamplehold", 0.0f, 0.0f, 1.0f, 0, 0.001212f, "LFO S&H", "LFO" },
    { "op1fixfreq", 0.0f, 0.0f, 1.0f, 1, 0.0f, "O1 Freq Fix", "OPR1" },
    { "op1modenvscale", 0.0f, -1.0f, 1.0f, 5, 0.0f, "Macro: EG1", "Macros" },
    { "op1ampenvscale", 0.0f, -1.0f, 1.0f, 7, 0.0f, "unused", "" },
    { "op1modlimit", 0.0f, 0.0f, 1.0f, 1, 1.0f, "O1 Limit", "OPR1" },
    { "op1modenvrpt", 0.0f, 0.0f, 1.0f, 0, 0.592366f, "O1 Mod Env Repeat", "OPR1" },
    { "op1modenvkey", 0.0f, -1.0f, 1.0f, 0, 0.130055f, "O1 Mod Env Keyscale", "OPR1" },
    { "oscbalance", 0.0f, -1.0f, 1.0f, 5, 0.0f, "Macro: Mix", "Macros" },
    { "op1ampenvkey", 0.0f, -1.0f, 1.0f, 0, -0.920958f, "O1 Amp Env Keyscale", "OPR1" },
    { "timbre", 0.0f, -1.0f, 1.0f, 5, 0.0f, "Macro: Timbre", "Macros" },
    { "op2fixfreq", 0.0f, 0.0f, 1.0f, 1, 0.0f, "O2 Freq Fix", "OPR2" },
    { "op2modlimit", 0.0f, 0.0f, 1.0f, 1, 1.0f, "O2 Limit", "OPR2" },
    { "op2modenvrpt", 0.0f, 0.0f, 1.0f, 0, 0.869948f, "O2 Mod Env Repeat", "OPR2" },
    { "op2modenvkey", 0.0f, -1.0f, 1.0f, 0, 0.018858f, "O2 Mod Env Keyscale", "OPR2" },
    { "op2ampenvkey", 0.0f, -1.0f, 1.0f, 0, 0.976865f, "O2 Amp Env Keyscale", "OPR2" },
    { "op2envscale", 0.0f, -1.0f, 1.0f, 5, 0.0f, "Macro: EG2", "Macros" },
    { "op2volume", 0.0f, 0.0f, 1.0f, 0, 0.733176f, "O2 Volume", "OPR2" },
    { "monopoly", 0.0f, 0.0f, 1.0f, 6, 1.0f, "Kbd Mode", "Global" },
    { "op1ampenvrpt", 0.0f, 0.0f, 1.0f, 0, 0.135725f, "O1 Amp Env Repeat", "OPR1" },
    { "modulation", 0.0f, -1.0f, 1.0f, 5, 0.0f, "Macro: Mod", "Macros" },
    { "reverbmix", 0.0f, 0.0f, 1.0f, 0, 0.7f, "Reverb Mix", "Global" },
    { "reverbsize", 0.0f, 0.0f, 1.0f, 0, 0.189944f, "Reverb Size", "Global" },
    { "reverbfilter", 0.0f, 0.0f, 1.0f, 0, 0.99745f, "Reverb Filter", "Global" },
    { "reverbdensity", 0.0f, 0.0f, 1.0f, 0, 0.873678f, "Reverb Density", "Global" },
    { "chorusmix", 0.0f, 0.0f, 1.0f, 7, 0.0f, "", "" },
    { "chorusdepth", 0.0f, 0.0f, 1.0f, 7, 0.0f, "", "" },
    { "chorusrate", 0.0f, 0.0f, 1.0f, 7, 0.0f, "", "" },
    { "delaymix", 0.0f, 0.0f, 1.0f, 7, 0.0f, "", "" },
    { "delayfb", 0.0f, 0.0f, 1.0f, 7, 0.0f, "", "" },
    { "delayleft", 0.0f, 0.0f, 1.0f, 7, 0.0f, "", "" },
    { "delayright", 0.0f, 0.0f, 1.0f, 7, 0.0f, "", "" },
    { "delayfilter", 0.0f, 0.0f, 1.0f, 7, 0.0f, "", "" },
    { "op2ampenvrpt", 0.0f, 0.0f, 1.0f, 0, 0.431602f, "O2 Amp Env Repeat", "OPR2" },
    { "effects", 0.0f, -1.0f, 1.0f, 5, 0.0f, "Macro: FX", "Macros" },
    { "keyscalestart", 0.0f, 0.0f, 127.0f, 7, 0.0f, "unused", "" },
    { "keyscaleend", 0.0f, 0.0f, 127.0f, 7, 0.0f, "unused", "" },
    { "op1pantrem", 0.0f, 0.0f, 1.0f, 1, 1.0f, "O1 Pan LFO", "OPR1" },
    { "op2pantrem", 0.0f, 0.0f, 1.0f, 1, 0.0f, "O2 Pan LFO", "OPR2" },
    { "amptouchamt", 0.0f, 0.0f, 1.0f, 0, 0.37452f, "O1 Volume Aftertouch", "OPR1" },
    { "timbrtouch", 0.0f, 0.0f, 1.0f, 0, 0.019277f, "O1 Timbre Aftertouch", "OPR1" },
    { "lfotouch", 0.0f, 0.0f, 1.0f, 0, 0.701976f, "O1 Freq LFO Aftertouch", "OPR1" },
    { "tremolotouch", 0.0f, 0.0f, 1.0f, 0, 0.0f, "O1 Amp LFO Aftertouch", "OPR1" },
    { "wahtouch", 0.0f, 0.0f, 1.0f, 0, 0.0f, "O1 Timbre LFO Aftertouch", "OPR1" },
    { "amptouch2", 0.0f, 0.0f, 1.0f, 0, 0.415299f, "O2 Volume Aftertouch", "OPR2" },
    { "timbretouch2", 0.0f, 0.0f, 1.0f, 0, 0.108436f, "O2 Timbre Aftertouch", "OPR2" },
    { "lfotouch2", 0.0f, 0.0f, 1.0f, 0, 0.0f, "O2 Freq LFO Aftertouch", "OPR2" },
    { "tremolotouch2", 0.0f, 0.0f, 1.0f, 0, 0.0f, "O2 Amp LFO Aftertouch", "OPR2" },
    { "wahtouch2", 0.0f, 0.0f, 1.0f, 0, 0.0f, "O2 Timbre LFO Aftertouch", "OPR2" },
    { "reverblfodepth", 0.0f, 0.0f, 1.0f, 0, 0.749603f, "Reverb Chorus Depth", "Global" },
    { "reverblforate", 0.0f, 0.0f, 1.0f, 0, 0.045479f, "Reverb Chorus Rate", "Global" },
    { "lfosync", 0.0f, 0.0f, 1.0f, 1, 0.0f, "LFO Sync", "LFO" },
    { "lfosyncrate", 0.0f, 0.0f, 16.0f, 1, 16.0f, "LFO Sync Rate", "LFO" },
};

/** One listener parameter: all have type 3 and default 0. */
struct Listener
{
    // Starts with "l_" in each row, which keeps it apart from a declared parameter: l_op1modfreq
    // and op1modfreq are two different entries.
    const char* name;
    // Independent of the declared parameter with a similar name: op1modfreq runs from -4 to 4,
    // l_op1modfreq from 0 to 1. The shared default 0 is inside each range, also for l_velcurve
    // with -2 to 2.
    float minimum, maximum;
};

// Only l_pitchbend_amt, up to 7, and l_velcurve, from -2 to 2, leave the range 0 to 1. A check
// that assumed 0 to 1 throughout would fail on these two.
inline const std::vector<Listener> listeners {
    { "l_op1carrierfreq", 0.0f, 1.0f },
    { "l_op1modfreq", 0.0f, 1.0f },
    { "l_op1modamt", 0.0f, 1.0f },
    { "l_op1carrierfb", 0.0f, 1.0f },
    { "l_op1modfb", 0.0f, 1.0f },
    { "l_op1ringmod", 0.0f, 1.0f },
    { "l_rand", 0.0f, 1.0f },
    { "l_tmbr_rand", 0.0f, 1.0f },
    { "l_eg1_rand", 0.0f, 1.0f },
    { "l_eg2_rand", 0.0f, 1.0f },
    { "l_mod_rand", 0.0f, 1.0f },
    { "l_fx_rand", 0.0f, 1.0f },
    { "l_aftertouch_show", 0.0f, 1.0f },
    { "l_pitchbend_amt", 0.0f, 7.0f },
    { "l_darkmode", 0.0f, 1.0f },
    { "l_macrolock", 0.0f, 1.0f },
    { "l_velcurve", -2.0f, 2.0f },
    { "l_fxlfo", 0.0f, 1.0f },
    { "l_opr1rand", 0.0f, 1.0f },
    { "l_op2rand", 0.0f, 1.0f },
    { "l_lforand", 0.0f, 1.0f },
};

// Has the same shape as HeaderItem but is a type of its own, so a list of one cannot be passed
// where the other is expected.
struct Variable
{
    // Has to be spelled exactly as in the patch, including the hyphen in "freeze-macros" and the
    // differing endings "_col", "_colour" and "colour". Other tests pass "darkmode",
    // "velocitycurve" and "pitchbendamt" to setVariableValue.
    const char* name;
    // Numbers occur both as "34" and as "104.000000", and colours are hex digits without a prefix
    // in either case, such as "f42bff" and "00D4FF". Tidying them to one form would change the
    // expected text.
    const char* value;
};

// The names ascend by character code, in which the underscore comes before the small letters:
// dark_text stands before darkmode, and velocity_col before velocitycurve. Sorting by a rule that
// ignores punctuation would give a different order.
inline const std::vector<Variable> variables {
    { "aftertouch_col", "f42bff" },
    { "aftertouch_control_show", "1" },
    { "amp_col", "00D4FF" },
    { "background", "111111" },
    { "dark_text", "111111" },
    { "darkmode", "1.000000" },
    { "font", "BarlowSemiCondensed-Regular.ttf" },
    { "font_size", "34" },
    { "font_size_small", "9" },
    { "frame_col", "343739" },
    { "freeze-macros", "0.000000" },
    { "keyscale_col", "B3BAB9" },
    { "lfo_colour", "FF915D" },
    { "mod_col", "6797FF" },
    { "neutralcolour", "ffffff" },
    { "osc1colour", "19F1B5" },
    { "osc1colouroff", "0fab75" },
    { "osc2colour", "FF56DA" },
    { "pitchbendamt", "1.000000" },
    { "shadow_col", "000000" },
    { "slider_back", "222222" },
    { "standalone_tempo", "104.000000" },
    { "title_size", "16" },
    { "velocity_col", "B3BAB9" },
    { "velocitycurve", "4.000000" },
};

/** The host groups in the order the processor adds them, with their sizes. */
inline const std::vector<std::pair<std::string, int>> hostGroups {
    { "OPR1", 39 }, { "OPR2", 40 }, { "LFO", 8 }, { "Macros", 6 }, { "Reverb", 0 }, { "Global", 13 },
};
} // namespace test::instrument
