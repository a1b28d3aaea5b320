/*
 * Holds the factory preset table and the parser that turns a preset's settings text into name and
 * value pairs. A row's text is a family string followed by the row's own changes, joined once when
 * the table is built. The writer walks the table in order, sets the parameters to the preset's
 * starting point, then applies the parsed pairs one after another. Because a later pair replaces
 * an earlier one of the same name, a row overrides its family simply by naming the parameter
 * again. Malformed words are passed on as values that are not numbers, so the writer stops instead
 * of saving a wrong sound.
 */
#include "FactoryPresets.h"

#include <cstdlib>
#include <limits>
#include <sstream>

namespace lumetra::factory
{
namespace
{
// Starting points of the families; each row adds what sets it apart. Operator 2
// stays silent (its volume defaults to 0) unless a family or row raises it.
const char* const bass = "monopoly=0 op1modindex=0.45 op1volume=0.75 op1voldecay=0.45 op1volsustain=0.6 op1volrelease=0.08 "
                         "op1modamt=0.55 op1moddecay=0.3 op1modsustain=0.15 portamento=0.08 ";
// Raises op2volume to 0.35 itself, so rows that want less of operator 2 have to say so: "Soft
// Tines" lowers it to 0.2 and "Clavinet Bite" sets it to 0. Raising or removing the value here
// changes each keys row that does not name op2volume.
const char* const keys = "monopoly=1 op1modindex=0.3 op1voldecay=0.6 op1volsustain=0.25 op1volrelease=0.3 op1modamt=0.4 "
                         "op1moddecay=0.35 op1modsustain=0.1 op2volume=0.35 op2modfreq=4 op2modindex=0.25 op2voldecay=0.25 "
                         "op2volsustain=0 op2volrelease=0.2 op1ampvel=0.6 op1modindexvel=0.5 ";
// Sets both operators and the reverb, so "Warm Blanket" can have empty settings of its own and be
// exactly this string. "Wide Horizon" changes only reverbsize, from 0.7 to 0.85, and adds the two
// pans; its reverbmix stays at the 0.45 given here.
const char* const pad = "monopoly=1 op1modindex=0.25 op1volattack=0.55 op1voldecay=0.6 op1volsustain=0.85 op1volrelease=0.6 "
                        "op1modattack=0.6 op1modamt=0.3 op2volume=0.4 op2carrierfreq=2 op2modindex=0.2 op2volattack=0.6 "
                        "op2volsustain=0.8 op2volrelease=0.65 op1vibratoamt=0.08 lforate=0.3 reverbmix=0.45 reverbsize=0.7 "
                        "reverbdensity=0.6 reverblfodepth=0.3 reverblforate=0.2 ";
// Shares monopoly=0 with the bass family; the other families start at 1. "Poly Lead Stack"
// therefore has to set monopoly=1, and it also raises op2volume to 0.35, since nothing here does
// and its other operator 2 settings would not be heard.
const char* const lead = "monopoly=0 portamento=0.15 op1modindex=0.6 op1modfb=0.3 op1volsustain=0.9 op1volrelease=0.15 "
                         "op1vibratoamt=0.1 lforate=0.45 lfointro=0.6 reverbmix=0.2 reverbsize=0.4 ";
// Leaves op2volume alone, so "Ice Chimes" must give it a value (0.3) before its op2modfreq and
// decay settings matter. A sustain of 0 is stated here rather than left out, because an omitted
// parameter takes the instrument's default; "Glass Harmonica" replaces it with 0.4.
const char* const bell = "monopoly=1 op1modfreq=3 op1modindex=0.4 op1voldecay=0.8 op1volsustain=0 op1volrelease=0.7 "
                         "op1moddecay=0.6 op1modsustain=0 op1modamt=0.6 reverbmix=0.35 reverbsize=0.6 ";
// Says nothing about op1volume, so a pluck plays at the parameter's default unless the row names
// it, as "Pizzicato" and "Muted Guitar" do with 0.8. The reverb values are a base too: "Rain
// Drops" replaces 0.2 and 0.35 with 0.55 and 0.8.
const char* const pluck = "monopoly=1 op1modindex=0.35 op1voldecay=0.3 op1volsustain=0 op1volrelease=0.25 op1moddecay=0.2 "
                          "op1modsustain=0 op1modamt=0.7 op1ampvel=0.5 reverbmix=0.2 reverbsize=0.35 ";
// Starts at monopoly=1, which "Trumpet Solo" and "Tuba Low" turn back to 0. "Stab Brass" shows how
// far a row may move from its family: op1volattack goes from 0.12 to 0.02 and op1volsustain from
// 0.85 to 0.4, while the modulator settings stay as given here.
const char* const brass = "monopoly=1 op1modindex=0.35 op1modfb=0.35 op1volattack=0.12 op1volsustain=0.85 op1volrelease=0.2 "
                          "op1modattack=0.25 op1moddecay=0.4 op1modsustain=0.5 op1modamt=0.6 op1modindexvel=0.5 "
                          "op1vibratoamt=0.05 lforate=0.4 lfointro=0.8 ";
// A row that wants none of a family's effect has to write the zero. "Church Pipes" gives
// op1tremoloamt=0 for this reason; leaving the name out would keep the 0.1 set here.
const char* const organ = "monopoly=1 op1modfreq=1 op1modindex=0.25 op1volsustain=1 op1volrelease=0.05 op2volume=0.45 "
                          "op2carrierfreq=2 op2modindex=0.15 op2volrelease=0.05 op1tremoloamt=0.1 lforate=0.55 reverbmix=0.2 ";
// The two operators have separate attacks, 0.35 and 0.4, and a row that moves one does not move
// the other. "Slow Strings" names both (0.6 and 0.65) and keeps the gap of 0.05, whereas "Dark
// Swell" sets only op1volattack to 0.7 and leaves operator 2 at 0.4.
const char* const strings = "monopoly=1 op1modindex=0.2 op1modfb=0.25 op1volattack=0.35 op1volsustain=0.9 op1volrelease=0.45 "
                            "op1vibratoamt=0.07 lforate=0.5 lfointro=0.5 op2volume=0.3 op2modindex=0.2 op2volattack=0.4 "
                            "op2volrelease=0.5 reverbmix=0.3 reverbsize=0.55 ";
// Every row built on this inherits the pitch envelope start of 0.5 unless it replaces it: "Kick
// Drum" goes up to 0.9 and "Steel Drum" writes 0 to cancel it. Reverb is not set here, so only
// "Clap Room" moves it away from the default.
const char* const perc = "monopoly=1 op1volume=0.9 op1modindex=0.5 op1voldecay=0.25 op1volsustain=0 op1volrelease=0.1 op1moddecay=0.1 "
                         "op1modsustain=0 op1modamt=0.8 pitchenvstart=0.5 pitchenvattack=0.15 op1carrierfb=0.2 ";
// Both envelope repeat amounts are above 0 here, and a row usually shifts just one of them. "Morse
// Code" takes op1ampenvrpt from 0.3 to 0.8, for instance, and keeps op1modenvrpt at 0.4.
const char* const seq = "monopoly=1 op1modindex=0.4 op1voldecay=0.35 op1volsustain=0.2 op1moddecay=0.25 op1modsustain=0 "
                        "op1modamt=0.6 op1modenvrpt=0.4 op1ampenvrpt=0.3 reverbmix=0.25 ";
// Values may be negative, as op1modfreq and pitchenvstart are here; the parser reads the sign as
// part of the number. "Sonar" replaces the -2 with 4, and "Robot Talk" and "Alarm" replace
// lfowave=2 with 4, each by naming the parameter again after this text.
const char* const fx = "monopoly=1 op1modindex=0.6 op1modfreq=-2 op1wahamount=0.5 op1tremoloamt=0.3 lforate=0.6 lfowave=2 "
                       "lfosamplehold=0.5 pitchenvstart=-0.6 pitchenvattack=0.5 reverbmix=0.5 reverbsize=0.8 crossmod=0.3 "
                       "op2volume=0.3 op2modindex=0.5 ";

// Builds one table entry from a family and the row's own changes. The collection is fixed to
// "Factory" and the start member keeps its default, so such a preset begins with every parameter
// at its default value. The notes come last here only so that they can be left out; in Preset they
// stand before the settings.
Preset row (const char* name, const char* category, std::vector<std::string> types, std::vector<std::string> timbres,
            const char* family, const char* own, const char* notes = "")
{
    // The braces fill Preset by position, so reordering its string members would compile and still
    // put texts in the wrong places. The family has to come first for the row to win: "Deep Sub"
    // yields op1modindex=0.45 early and op1modindex=0.15 later, and ends at 0.15. No blank is
    // added between the parts, so each family string must end in one. Without it,
    // "portamento=0.08" and "op1modindex=0.15" would become one word whose value does not parse.
    return { name, "Factory", category, std::move (types), std::move (timbres), notes, std::string (family) + own };
}
} // namespace

// Hands out a reference to one table that is built on the first call and kept until the program
// ends, so callers may hold on to it and to its rows. Later calls do no work beyond returning it.
const std::vector<Preset>& presets()
{
    // The position of a row becomes its "alpha" number, so a row inserted in the middle renumbers
    // all that follow; "Init" is 1 and "Deep Sub" is 2. Names have to be unique and fit for a file
    // name, because the writer looks for "<name>.xml" in a single folder and a second row of the
    // same name would be satisfied by the first one's file. "Init" is spelled out instead of using
    // row() since it needs the storedValues start; its empty settings then leave those values as
    // they are.
    static const std::vector<Preset> table {
        { "Init", "Factory", "Init", {}, {}, "The instrument as it was designed.", "", Preset::Start::storedValues },

        row ("Deep Sub", "Bass", { "Mono", "Classic" }, { "Dark", "Soft" }, bass, "op1modindex=0.15 op1modamt=0.2"),
        row ("Rubber Bass", "Bass", { "Mono", "Classic" }, { "Warm" }, bass, "op1modamt=0.7 op1moddecay=0.2"),
        row ("Solid Ground", "Bass", { "Mono" }, { "Warm", "Hard" }, bass, "op1carrierfb=0.25"),
        row ("Growler", "Bass", { "Mono", "Modern" }, { "Gritty" }, bass, "op1carrierfb=0.6 op1modfb=0.4 op1wahamount=0.3 lforate=0.5"),
        row ("Slap Tine Bass", "Bass", { "Mono", "Percussive" }, { "Bright", "Hard" }, bass, "op1modfreq=1 op1moddecay=0.12 op1modamt=0.9"),
        row ("Round Mover", "Bass", { "Mono" }, { "Soft" }, bass, "op1modindex=0.25 op1volsustain=0.9 portamento=0.25"),
        row ("Octave Punch", "Bass", { "Layered" }, { "Hard" }, bass, "monopoly=1 op2volume=0.4 op2carrierfreq=2 op2voldecay=0.3 op2volsustain=0.2"),
        row ("Wobble Low", "Bass", { "Mono", "Modern" }, { "Gritty", "Dark" }, bass, "op1wahamount=0.7 lforate=0.35 lfosync=1 lfosyncrate=10"),
        row ("Fretless Hum", "Bass", { "Mono" }, { "Warm", "Soft" }, bass, "portamento=0.35 op1modindex=0.2 op1vibratoamt=0.05"),
        row ("Acid Step", "Bass", { "Mono", "Modern" }, { "Bright", "Gritty" }, bass, "op1modfb=0.6 op1moddecay=0.18 op1modindexvel=0.7"),
        row ("Velvet Floor", "Bass", { "Mono" }, { "Dark" }, bass, "op1modindex=0.1 op1volrelease=0.25"),
        row ("Pulse Driver", "Bass", { "Mono", "Digital" }, { "Hard", "Bright" }, bass, "op1modfreq=-1 op1modindex=0.55 op1carrierfb=0.35"),

        row ("Tine Piano", "Keys", { "Classic" }, { "Bright", "Clean" }, keys, ""),
        row ("Soft Tines", "Keys", { "Classic" }, { "Soft", "Warm" }, keys, "op1modindex=0.18 op2volume=0.2"),
        row ("Glass Rhodes", "Keys", { "Classic", "Layered" }, { "Bright" }, keys, "op2volume=0.5 op2modindex=0.35 reverbmix=0.25 reverbsize=0.5"),
        row ("Barroom Upright", "Keys", { "Classic" }, { "Hard" }, keys, "op1modfb=0.3 detune=0.2"),
        row ("Clavinet Bite", "Keys", { "Percussive" }, { "Bright", "Hard" }, keys, "op1modfreq=1 op1modindex=0.5 op1voldecay=0.35 op2volume=0"),
        row ("Harpsi Court", "Keys", { "Percussive" }, { "Bright", "Metallic" }, keys, "op1modfreq=2 op1voldecay=0.45 op1volsustain=0 op2volume=0.2"),
        row ("Dusty Keys", "Keys", { "Classic" }, { "Warm", "Dark" }, keys, "op1modindex=0.2 op2modindex=0.1 op1tremoloamt=0.15 lforate=0.4"),
        row ("Wurli Wobble", "Keys", { "Classic" }, { "Gritty" }, keys, "op1carrierfb=0.3 op1tremoloamt=0.25 lforate=0.5"),
        row ("Chime Keys", "Keys", { "Layered" }, { "Metallic", "Bright" }, keys, "op2modfreq=3 op2volume=0.45"),
        row ("Mellow Stage", "Keys", { "Classic" }, { "Soft" }, keys, "op1modindex=0.15 op1volrelease=0.45 reverbmix=0.2 reverbsize=0.45"),
        row ("Digital Grand", "Keys", { "Digital" }, { "Clean", "Bright" }, keys, "op1modfreq=0 op1carrierfreq=2 op2carrierfreq=1"),
        row ("Toy Piano", "Keys", { "Percussive" }, { "Metallic" }, keys, "op1modfreq=4 op1voldecay=0.3 op1volsustain=0"),

        row ("Warm Blanket", "Pad", { "Evolving" }, { "Warm", "Soft" }, pad, ""),
        row ("Glass Cathedral", "Pad", { "Evolving", "Layered" }, { "Airy", "Bright" }, pad, "op2modfreq=3 op2modindex=0.4 reverbmix=0.6 reverbsize=0.9"),
        row ("Slow Tide", "Pad", { "Evolving" }, { "Dark" }, pad, "op1volattack=0.8 op1modattack=0.85 lforate=0.15 op1wahamount=0.2"),
        row ("Nimbus", "Pad", { "Evolving" }, { "Airy" }, pad, "op1modfb=0.2 reverblfodepth=0.6"),
        row ("Polar Light", "Pad", { "Digital" }, { "Bright", "Metallic" }, pad, "op1modfreq=2 op1modindex=0.4"),
        row ("Hollow Choir", "Pad", { "Layered" }, { "Hollow" }, pad, "op1modfreq=1 op1modindex=0.3 op1vibratoamt=0.12"),
        row ("Amber Haze", "Pad", { "Evolving" }, { "Warm" }, pad, "op1carrierfb=0.15 reverbfilter=0.4"),
        row ("Night Drive", "Pad", { "Modern" }, { "Dark", "Gritty" }, pad, "op1carrierfb=0.35 op1wahamount=0.3 lforate=0.25"),
        row ("Sea Glass", "Pad", { "Layered" }, { "Airy", "Clean" }, pad, "op2carrierfreq=3 op2volume=0.3"),
        row ("Dust Motes", "Pad", { "Evolving" }, { "Soft" }, pad, "lfonoisemix=0.3 lfosmooth=0.6 op1wahamount=0.25"),
        row ("Wide Horizon", "Pad", { "Layered" }, { "Warm", "Airy" }, pad, "op1pan=-0.5 op2pan=0.5 reverbsize=0.85"),
        row ("Frozen Field", "Pad", { "Digital" }, { "Metallic", "Airy" }, pad, "op2modfreq=4 op2modindex=0.35 reverbmix=0.6"),

        row ("Silver Lead", "Lead", { "Mono", "Classic" }, { "Bright" }, lead, ""),
        row ("Sync Scream", "Lead", { "Mono", "Modern" }, { "Hard", "Gritty" }, lead, "op1modfb=0.6 op1carrierfb=0.4"),
        row ("Flute Lead", "Lead", { "Mono" }, { "Soft", "Airy" }, lead, "op1modindex=0.15 op1modfb=0 op1volattack=0.1"),
        row ("Reed Solo", "Lead", { "Mono", "Classic" }, { "Hollow" }, lead, "op1modfreq=1 op1modindex=0.4"),
        row ("Whistler", "Lead", { "Mono" }, { "Clean", "Airy" }, lead, "op1modindex=0.05 op1carrierfreq=2 op1vibratoamt=0.15"),
        row ("Square Hero", "Lead", { "Mono", "Digital" }, { "Hollow", "Bright" }, lead, "op1modfreq=1 op1modindex=0.7"),
        row ("Fuzz Box", "Lead", { "Mono", "Modern" }, { "Gritty" }, lead, "op1carrierfb=0.75"),
        row ("Glide Tower", "Lead", { "Mono" }, { "Warm" }, lead, "portamento=0.45"),
        row ("Chip Lead", "Lead", { "Mono", "Digital" }, { "Hard" }, lead, "op1modfreq=1 op1modindex=0.9 op1vibratoamt=0"),
        row ("Soft Sine Lead", "Lead", { "Mono" }, { "Soft", "Clean" }, lead, "op1modindex=0 op1modfb=0"),
        row ("Poly Lead Stack", "Lead", { "Layered" }, { "Bright" }, lead, "monopoly=1 op2volume=0.35 op2carrierfreq=2 op2modindex=0.4"),
        row ("Screamer", "Lead", { "Mono", "Modern" }, { "Hard", "Bright" }, lead, "op1modfb=0.8 op1modindexvel=0.4"),

        row ("Crystal Bell", "Bell", { "Classic" }, { "Metallic", "Bright" }, bell, ""),
        row ("Tubular", "Bell", { "Classic" }, { "Metallic" }, bell, "op1modfreq=4 op1voldecay=0.9"),
        row ("Music Box", "Bell", { "Percussive" }, { "Bright", "Clean" }, bell, "op1carrierfreq=2 op1voldecay=0.6"),
        row ("Temple Gong", "Bell", { "Evolving" }, { "Dark", "Metallic" }, bell, "op1modfreq=-3 op1modindex=0.6 op1voldecay=1 op1volrelease=0.9"),
        row ("Celesta", "Bell", { "Classic" }, { "Soft" }, bell, "op1modindex=0.25 op1voldecay=0.5"),
        row ("Glass Harmonica", "Bell", { "Evolving" }, { "Airy" }, bell, "op1volattack=0.3 op1volsustain=0.4"),
        row ("Ice Chimes", "Bell", { "Layered" }, { "Bright", "Airy" }, bell, "op2volume=0.3 op2modfreq=4 op2voldecay=0.7 op2volsustain=0"),
        row ("Church Bell", "Bell", { "Classic" }, { "Hard", "Metallic" }, bell, "op1modfreq=2 op1modindex=0.7"),
        row ("Vibes", "Bell", { "Classic" }, { "Warm" }, bell, "op1modfreq=1 op1tremoloamt=0.3 lforate=0.45"),
        row ("Kalimba Bell", "Bell", { "Percussive" }, { "Warm", "Clean" }, bell, "op1voldecay=0.45 op1modindex=0.3"),

        row ("Nylon Pluck", "Pluck", { "Percussive" }, { "Warm" }, pluck, ""),
        row ("Harp Glint", "Pluck", { "Classic" }, { "Bright", "Clean" }, pluck, "op1voldecay=0.5 reverbmix=0.35"),
        row ("Koto Snap", "Pluck", { "Percussive" }, { "Hard" }, pluck, "op1modfreq=2 op1moddecay=0.12"),
        row ("Marimba Wood", "Pluck", { "Percussive" }, { "Warm", "Soft" }, pluck, "op1modfreq=3 op1modindex=0.2 op1voldecay=0.25"),
        row ("Pizzicato", "Pluck", { "Classic" }, { "Soft" }, pluck, "op1volume=0.8 op1modindex=0.2 op1voldecay=0.28"),
        row ("Digi Pluck", "Pluck", { "Digital" }, { "Bright", "Hard" }, pluck, "op1modfb=0.4"),
        row ("Banjo Twang", "Pluck", { "Percussive" }, { "Metallic" }, pluck, "op1modfreq=1 op1carrierfb=0.2"),
        row ("Rain Drops", "Pluck", { "Evolving" }, { "Airy" }, pluck, "reverbmix=0.55 reverbsize=0.8 op1carrierfreq=2"),
        row ("Muted Guitar", "Pluck", { "Percussive" }, { "Dark" }, pluck, "op1volume=0.8 op1modindex=0.15 op1voldecay=0.25"),
        row ("Sitar Buzz", "Pluck", { "Layered" }, { "Gritty", "Bright" }, pluck, "op1modfb=0.5 op1carrierfb=0.3 op1voldecay=0.55"),

        row ("Brass Section", "Brass", { "Classic" }, { "Bright", "Warm" }, brass, ""),
        row ("Soft Horns", "Brass", { "Classic" }, { "Soft" }, brass, "op1modindex=0.2 op1volattack=0.2"),
        row ("Stab Brass", "Brass", { "Percussive" }, { "Hard" }, brass, "op1volattack=0.02 op1voldecay=0.3 op1volsustain=0.4"),
        row ("Trumpet Solo", "Brass", { "Mono" }, { "Bright" }, brass, "monopoly=0 portamento=0.05"),
        row ("Tuba Low", "Brass", { "Mono" }, { "Dark" }, brass, "monopoly=0 op1modindex=0.25"),
        row ("Synth Brass", "Brass", { "Digital" }, { "Bright", "Gritty" }, brass, "op1modfb=0.55 op2volume=0.3 op2carrierfreq=1"),
        row ("French Horn", "Brass", { "Classic" }, { "Warm", "Soft" }, brass, "op1modindex=0.25 op1modfb=0.15"),
        row ("Blast Off", "Brass", { "Modern" }, { "Hard", "Gritty" }, brass, "op1carrierfb=0.5 pitchenvstart=-0.3 pitchenvattack=0.1"),

        row ("Drawbar Organ", "Organ", { "Classic" }, { "Warm" }, organ, ""),
        row ("Church Pipes", "Organ", { "Classic" }, { "Airy", "Hollow" }, organ, "reverbmix=0.5 reverbsize=0.9 op1tremoloamt=0"),
        row ("Gospel Spin", "Organ", { "Classic" }, { "Bright" }, organ, "op1tremoloamt=0.3 lforate=0.7"),
        row ("Reed Organ", "Organ", { "Classic" }, { "Hollow" }, organ, "op1modfreq=1 op1modindex=0.35"),
        row ("Perc Organ", "Organ", { "Percussive" }, { "Bright", "Hard" }, organ, "op1moddecay=0.2 op1modsustain=0 op1modamt=0.6"),
        row ("Combo Organ", "Organ", { "Classic" }, { "Gritty" }, organ, "op1carrierfb=0.2 op2modfreq=1"),
        row ("Theatre Organ", "Organ", { "Layered" }, { "Warm", "Airy" }, organ, "op1vibratoamt=0.1 reverbmix=0.35"),
        row ("Soft Flutes", "Organ", { "Classic" }, { "Soft" }, organ, "op1modindex=0.1 op2modindex=0.05"),

        row ("String Ensemble", "Strings", { "Classic", "Layered" }, { "Warm" }, strings, ""),
        row ("Slow Strings", "Strings", { "Evolving" }, { "Soft" }, strings, "op1volattack=0.6 op2volattack=0.65"),
        row ("Cello Solo", "Strings", { "Mono" }, { "Dark", "Warm" }, strings, "monopoly=0 portamento=0.1"),
        row ("Violin Bow", "Strings", { "Mono" }, { "Bright" }, strings, "monopoly=0 op1modfb=0.4 op1vibratoamt=0.1"),
        row ("Chamber", "Strings", { "Classic" }, { "Clean" }, strings, "reverbmix=0.4 reverbsize=0.7"),
        row ("Tremolo Strings", "Strings", { "Classic" }, { "Warm" }, strings, "op1tremoloamt=0.35 lforate=0.65"),
        row ("Synth Strings", "Strings", { "Digital" }, { "Bright", "Airy" }, strings, "op1modfb=0.45 reverblfodepth=0.5"),
        row ("Dark Swell", "Strings", { "Evolving" }, { "Dark" }, strings, "op1modindex=0.1 op1volattack=0.7"),

        row ("Kick Drum", "Percussion", { "Percussive" }, { "Hard", "Dark" }, perc, "op1modindex=0.2 pitchenvstart=0.9 pitchenvattack=0.1"),
        row ("Snare Hit", "Percussion", { "Percussive" }, { "Hard", "Gritty" }, perc, "op1carrierfb=0.8 op1modfb=0.7"),
        row ("Tom Fill", "Percussion", { "Percussive" }, { "Warm" }, perc, "op1voldecay=0.25"),
        row ("Hi Hat", "Percussion", { "Percussive" }, { "Metallic", "Bright" }, perc, "op1modfreq=4 op1modindex=1 op1carrierfb=1 op1voldecay=0.14"),
        row ("Wood Block", "Percussion", { "Percussive" }, { "Hard", "Clean" }, perc, "op1modfreq=2 op1voldecay=0.16"),
        row ("Cowbell", "Percussion", { "Percussive" }, { "Metallic" }, perc, "op1modfreq=3 op1carrierfreq=2 op1voldecay=0.24"),
        row ("Clap Room", "Percussion", { "Percussive" }, { "Gritty", "Airy" }, perc, "op1carrierfb=0.9 reverbmix=0.4 reverbsize=0.5"),
        row ("Steel Drum", "Percussion", { "Percussive" }, { "Metallic", "Bright" }, perc, "op1modfreq=2 op1voldecay=0.35 pitchenvstart=0"),

        row ("Pulse Runner", "Sequence", { "Digital" }, { "Bright" }, seq, ""),
        row ("Echo Steps", "Sequence", { "Evolving" }, { "Airy" }, seq, "op1modenvrpt=0.6 reverbmix=0.45"),
        row ("Gated Pad", "Sequence", { "Modern" }, { "Warm" }, seq, "op1ampenvrpt=0.6 op1volsustain=0.6"),
        row ("Arp Glass", "Sequence", { "Digital" }, { "Metallic" }, seq, "op1modfreq=3"),
        row ("Ticker", "Sequence", { "Percussive" }, { "Hard" }, seq, "op1voldecay=0.15 op1ampenvrpt=0.5"),
        row ("Morse Code", "Sequence", { "Digital" }, { "Clean" }, seq, "op1modindex=0.1 op1ampenvrpt=0.8"),
        row ("Rhythm Wash", "Sequence", { "Evolving" }, { "Soft" }, seq, "op1wahamount=0.3 lforate=0.3 reverbmix=0.5"),

        row ("Laser Zap", "FX", { "Digital" }, { "Bright", "Hard" }, fx, "pitchenvstart=1 pitchenvattack=0.2"),
        row ("Space Wind", "FX", { "Evolving" }, { "Airy", "Dark" }, fx, "lfonoisemix=0.8 op1volattack=0.6 op1volrelease=0.8"),
        row ("Robot Talk", "FX", { "Digital" }, { "Gritty" }, fx, "lfowave=4 lforate=0.7"),
        row ("Alarm", "FX", { "Modern" }, { "Hard" }, fx, "lfowave=4 op1vibratoamt=0.6"),
        row ("Sonar", "FX", { "Evolving" }, { "Metallic" }, fx, "op1modfreq=4 op1voldecay=0.8 op1volsustain=0"),
        row ("Broken Radio", "FX", { "Modern" }, { "Gritty", "Dark" }, fx, "op1carrierfb=0.7 lfosamplehold=0.9"),
    };
    return table;
}

// Splits the text at white space and each word at its first "=", keeping the order and any
// repeated names, since the caller relies on later pairs overriding earlier ones. Names are not
// checked here; that is left to the writer, which knows the declared parameters. An empty text
// gives an empty list, which is how "Init" changes nothing.
std::vector<std::pair<std::string, float>> parseSettings (const std::string& settings)
{
    std::vector<std::pair<std::string, float>> pairs;
    std::istringstream words (settings);
    std::string word;

    // Extraction skips runs of blanks, so the trailing blank of a family string with no row
    // settings after it, as in "Tine Piano", produces no empty word.
    while (words >> word)
    {
        // A word that is no "name=number" gives a value that is not a number, which
        // the writer refuses, so a typing error in the table cannot pass unseen.
        const auto equals = word.find ('=');
        float value = std::numeric_limits<float>::quiet_NaN();
        if (equals != std::string::npos)
        {
            // strtof reports through end where it stopped reading, which tells a full number from
            // one with something behind it. For "0.5x" it returns 0.5 but leaves end at the "x",
            // so the value stays not a number.
            char* end = nullptr;
            const auto text = word.substr (equals + 1);
            const float parsed = std::strtof (text.c_str(), &end);
            // The test for empty text is needed because "name=" makes strtof stop at once on the
            // terminating zero, which would otherwise pass as a valid 0. A second "=" fails as
            // well: "a=1=2" is split at the first one, and "1=2" stops at the "=".
            if (! text.empty() && end != nullptr && *end == 0)
                value = parsed;
        }
        // Without an "=", equals is npos and substr returns the whole word, so the writer's
        // message can quote the mistyped text as the name.
        pairs.emplace_back (word.substr (0, equals), value);
    }

    return pairs;
}
} // namespace lumetra::factory
