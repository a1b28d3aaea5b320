/*
 * Ties the names that patch objects are registered under to the C++ classes that implement them.
 * fillObjectTable makes one add call per name on the factory it is given, with the class as
 * template argument and the name as a string, and it keeps no state of its own. installObjectTable
 * passes that function's address to SimpleFactory as the built-in table, so the factory receives
 * the list through a function pointer and need not name the classes itself. The long include list
 * supplies the class types that the table mentions, so a new entry needs both a header and an add
 * line.
 */
#include "objects/ObjectTable.h"

#include "engine/SimpleFactory.h"
#include "objects/signal/StereoDelay.h"
#include "objects/signal/chorus.h"
#include "objects/signal/delay.h"
#include "objects/signal/mxreverb.h"
#include "objects/signal/CombFilters.h"
#include "objects/signal/MoogFilter.h"
#include "objects/signal/biquad.h"
#include "objects/signal/formantfilter.h"
#include "objects/signal/onepole.h"
#include "objects/signal/SimpleOscillator.h"
#include "objects/signal/SimpleSelect.h"
#include "objects/signal/SimpleSignalArithmetic.h"
#include "objects/signal/SimpleSignalRouting.h"
#include "objects/signal/StereoMixer.h"
#include "objects/signal/DoubleScope.h"
#include "objects/signal/reverb.h"
#include "objects/control/SimpleCanvasObjects.h"
#include "objects/control/SimpleContainer.h"
#include "objects/control/SimpleDac.h"
#include "objects/control/SimpleMIDI.h"
#include "objects/signal/Bitcrusher.h"
#include "objects/signal/Envelopes.h"
#include "objects/signal/Limiters.h"
#include "objects/signal/Ramps.h"
#include "objects/signal/SignalTables.h"
#include "objects/control/SimpleArrays.h"
#include "objects/control/SimpleMapping.h"
#include "objects/control/SimpleMath.h"

// Each family's header joins here with its lines in the table below.
#include "objects/control/SimpleArithmetic.h"
#include "objects/control/SimpleBasic.h"
#include "objects/control/PatchBrowser.h"
#include "objects/control/SimpleMessage.h"
#include "objects/control/SimpleRouting.h"
#include "objects/control/SimpleControls.h"
#include "objects/control/SimpleTextControls.h"
#include "objects/control/KestroParameterObjects.h"
#include "objects/signal/AnalogueOscillator.h"
#include "objects/signal/BandlimitedOscillators.h"
#include "objects/control/EnvelopeControls.h"
#include "objects/signal/Lfo.h"
#include "objects/signal/Noise.h"
#include "objects/signal/operator.h"
#include "objects/voice/qm7voice.h"
#include "objects/voice/VoiceHandling.h"
#include "objects/voice/multiobject.h"
#include "objects/voice/qm7env.h"
#include "objects/voice/qm7fmosc.h"
#include "objects/voice/wbzvoice.h"
#include "objects/control/Keyboard.h"
#include "objects/control/RadioToggle.h"
#include "objects/control/ImageMeterTriangle.h"
#include "objects/control/DrawingTests.h"
#include "objects/control/ModifierControl.h"
#include "objects/control/FilterView.h"
#include "objects/voice/qm7vis.h"
#include "objects/signal/Scope.h"
#include "objects/signal/NumberBoxSig.h"
#include "objects/signal/SimpleFFT.h"

namespace lumetra
{

// Writes only to the factory passed in, so running it on another instance gives that one the same
// entries. The strings are the lookup keys: changing one leaves the old name without an entry in
// this table, and a patch that still uses it depends on that entry.
void fillObjectTable (SimpleFactory& f)
{
    // One line per registered name: a grep for a name finds its class here.

    // -- control: arithmetic, comparison and logic
    f.add<SimpleAdd> ("+");
    f.add<SimpleSubtract> ("-");
    f.add<SimpleMultiply> ("*");
    f.add<SimpleDivide> ("/");
    f.add<SimplePower> ("pow");
    // In the control groups only the maximum has an entry; the minimum is entered just once, as
    // "min~" in the signal group.
    f.add<SimpleMax> ("max");
    f.add<SimpleIsEqual> ("==");
    f.add<SimpleNotEqual> ("!=");
    f.add<SimpleMoreThan> (">");
    f.add<SimpleLessThan> ("<");
    f.add<SimpleMoreThanEqualTo> (">=");
    f.add<SimpleLessThanEqualTo> ("<=");
    // A single symbol selects the bitwise class and a doubled one the logical class. Dropping a
    // character therefore still finds an entry, but another one: "&&" gives SimpleLogicalAnd, "&"
    // gives SimpleBitwiseAnd.
    f.add<SimpleBitwiseAnd> ("&");
    f.add<SimpleBitwiseOr> ("|");
    f.add<SimpleLogicalAnd> ("&&");
    f.add<SimpleLogicalOr> ("||");
    f.add<SimpleBitwiseShiftLeft> ("<<");
    f.add<SimpleBitwiseShiftRight> (">>");
    f.add<SimpleModulo> ("%");
    // Not an alias of "%": the two names lead to separate classes, SimpleModulo and SimpleMod. The
    // same holds for "/" and "div", so neither pair may be merged without comparing the classes
    // first.
    f.add<SimpleMod> ("mod");
    f.add<SimpleDiv> ("div");
    f.add<SimpleLog> ("log");

    // -- control: math functions, mapping, random, counters, arrays
    f.add<SimpleSin> ("sin");
    f.add<SimpleCos> ("cos");
    f.add<SimpleTan> ("tan");
    f.add<SimpleATan> ("atan");
    f.add<SimpleSqrt> ("sqrt");
    f.add<SimpleExp> ("exp");
    f.add<SimpleAbs> ("abs");
    f.add<SimpleWrap> ("wrap");
    // This name and the next are mirror images. Swapping their strings would still compile,
    // because nothing in an add line ties the text to the class, so check the direction when
    // editing here.
    f.add<SimpleMidiToFreq> ("mtof");
    f.add<SimpleFreqToMidi> ("ftom");
    f.add<SimpleClip> ("clip");
    f.add<SimpleRange> ("range");
    f.add<SimpleCurve> ("curve");
    f.add<SimpleRandom> ("random");
    f.add<SimpleCount> ("count");
    f.add<SimpleArray> ("array");
    // The table objects come in two sets: these two, and TabReadSignal and TabWriteSignal, entered
    // under the same names with a tilde in the signal groups.
    f.add<TabRead> ("tabread");
    f.add<TabWrite> ("tabwrite");

    // -- control: send/receive, variables, storage, routing, message box
    f.add<SimpleSetVariable> ("setvariable");
    f.add<SimpleGetVariable> ("getvariable");
    f.add<SimpleSend> ("send");
    f.add<SimpleReceive> ("receive");
    f.add<SimpleLoadbang> ("loadbang");
    f.add<SimplePrint> ("print");
    f.add<SimpleBang> ("bang");
    f.add<SimpleFloat> ("float");
    f.add<SimpleInt> ("int");
    f.add<SimpleSymbol> ("symbol");

    // -- control: bridges to the host, the undo history, the preset store and the word list
    f.add<SimpleUndoRedo> ("undoredo");
    f.add<SimpleTempo> ("tempo");
    f.add<SimplePluginFormat> ("pluginformat");
    f.add<SimpleAudioSettings> ("audiosettings");
    f.add<PluginBatchStart> ("batchstart");
    f.add<SimplePatchChanged> ("patchchanged");
    f.add<SimpleRandomWord> ("randomword");
    f.add<PatchHandler> ("patchhandler");
    f.add<PatchBrowser> ("patchbrowser");

    // These lines belong with the send, storage and routing objects entered before the host
    // bridges, not with the bridges directly above.
    f.add<SimpleSplit> ("split");
    f.add<SimpleJoin> ("join");
    f.add<SimpleSpigot> ("spigot");
    f.add<SimpleSwitch> ("switch");
    f.add<SimpleMessage> ("message");
    f.add<SimpleDrawLineUI> ("drawline");
    f.add<SimpleGraph> ("graph");

    // -- control: models of on-screen controls, parameter getter and setter
    f.add<SimpleNumberBox> ("numberbox");
    // "number" and "numberbox" are different classes, and "numberboxsig" at the end of the table
    // is a third.
    f.add<SimpleNumber> ("number");
    f.add<SimpleSliderUI> ("sliderui");
    f.add<SimpleKnobUI> ("knobui");
    f.add<SimpleSwitchUI> ("switchui");
    f.add<SimpleButtonUI> ("buttonui");
    f.add<SimpleTextButtonUI> ("textbuttonui");
    f.add<SimpleMultiTextButtonUI> ("multitextbuttonui");
    f.add<SimpleOptionMenu> ("optionmenu");
    f.add<SimpleLabel> ("label");
    f.add<SimpleBangUI> ("bangui");
    f.add<KestroParameterSetter> ("parametersetter");
    f.add<KestroParameterGetter> ("parametergetter");

    // -- drawing layer: keyboard, radio and toggle, image, meter and triangle, drawing tests
    f.add<Keyboard> ("keyboardui");
    f.add<RadioButtons> ("radiobuttons");
    // The name does not follow the class here: ToggleButton is found as "simplebutton", while
    // "buttonui" above belongs to SimpleButtonUI. Search for the quoted string, not the class
    // name, when tracing a patch.
    f.add<ToggleButton> ("simplebutton");
    // ImageView's constructor passes the same "imageui" to setTypeName. The string is thus written
    // in two places, and a rename has to change both to keep them equal.
    f.add<ImageView> ("imageui");
    f.add<SimpleMeter> ("meter");
    // This one draws a shape. "triangle~" is unrelated to it and enters SimpleTriangle among the
    // signal objects.
    f.add<TriangleObject> ("triangle");
    f.add<SimpleInterfaceTest> ("interfacetest");
    f.add<TestUISlider> ("testuislider");

    // -- control: containers and their ports
    f.add<SimpleContainer> ("container");
    f.add<SimpleInletObject> ("inlet");
    f.add<SimpleOutletObject> ("outlet");
    // Ports need one class per direction and kind, so the tilde is part of the key: "inlet" gives
    // SimpleInletObject and "inlet~" gives SimpleSigInletObject.
    f.add<SimpleSigInletObject> ("inlet~");
    f.add<SimpleSigOutletObject> ("outlet~");
    f.add<SimpleTemplate> ("template");
    // Along with "simpleFFT", one of the two names here that contain capital letters. Keep the
    // spelling exactly, as tidying it to lower case would make a different string.
    f.add<SimpleMouseMoved> ("mouseMoved");

    // -- control: canvas size and canvas image
    f.add<SimpleChangeUIHeight> ("changeuiheight");
    f.add<SimpleChangeUIWidth> ("changeuiwidth");
    f.add<SimpleChangeUIImage> ("changeuiimage");

    // -- control: audio sink and MIDI inputs
    f.add<SimpleDac> ("dac~");
    f.add<SimpleMidiIn> ("midiin");
    f.add<SimpleMidiCC> ("midicc");
    f.add<SimpleMidiPB> ("midipb");
    f.add<SimpleMidiPP> ("midipp");
    f.add<SimpleMidiCP> ("midicp");

    // -- signal: arithmetic, routing, oscillators, mixer, reverb, select, snapshot
    f.add<SimplePlusTilde> ("+~");
    // A name with a tilde is a key of its own beside the plain one: "-" enters SimpleSubtract and
    // "-~" enters SimpleSubtractTilde. The suffix is no sure mark of a signal object, though,
    // since "reverb", "allpass", "lfo" and "bitcrusher" stand in the signal groups without it.
    f.add<SimpleSubtractTilde> ("-~");
    f.add<SimpleMultiplyTilde> ("*~");
    f.add<SimpleDivideTilde> ("/~");
    f.add<SimpleMaxTilde> ("max~");
    f.add<SimpleMinTilde> ("min~");
    f.add<SimpleClipTilde> ("clip~");
    f.add<SimplePowTilde> ("pow~");
    f.add<SimpleSigTilde> ("sig~");
    f.add<SimpleSplitTilde> ("split~");
    f.add<SimpleJoinTilde> ("join~");
    f.add<SimpleRMSTilde> ("rms~");
    f.add<SimpleOscillator> ("osc~");
    // Four saw classes have entries, and the names do not make that obvious: SimpleSaw is
    // "phasor~", BandlimitedSaw is "saw~", polyBLEPSaw is "pblep~" and minBLEPSaw is "mblep~".
    f.add<SimpleSaw> ("phasor~");
    f.add<SimpleTriangle> ("triangle~");
    f.add<BandlimitedSaw> ("saw~");
    f.add<StereoMixerTilde> ("stereomixer~");
    f.add<freereverb> ("reverb");
    f.add<SimpleSelect> ("select");
    f.add<SimpleSnapshot> ("snapshot~");
    f.add<Kestro_doublescope> ("2xscope");
    // Distinct from "template", which enters SimpleTemplate in the container group.
    f.add<templateObject> ("templateobject");

    // -- signal: filters
    f.add<OnePole> ("onepole~");
    f.add<OnePoleHP> ("onepolehp~");
    f.add<Bandpass> ("bandpass~");
    f.add<OnePole4S> ("onepole4s~");
    f.add<OnePoleHPOS> ("onepolehpos~");
    f.add<Biquad> ("biquad~");
    f.add<Cheb> ("cheb~");
    f.add<OBFilter> ("obsvf~");
    f.add<MoogFilter> ("moog~");
    // The numbering starts at 2 because the first class of the series, MoogFilter, is entered as
    // plain "moog~".
    f.add<MoogFilter2> ("moog2~");
    f.add<MoogFilter3> ("moog3~");
    f.add<MoogFilter4> ("moog4~");
    f.add<FBCombFilter> ("fbcomb~");
    f.add<FFCombFilter> ("ffcomb~");
    f.add<allpass> ("allpass");
    f.add<SampleCountdown> ("samplecountdown~");
    f.add<formantfilter> ("formantfilter");

    // -- signal: band-limited and FM oscillators, noise, LFO
    f.add<polyBLEPSaw> ("pblep~");
    f.add<minBLEPSaw> ("mblep~");
    f.add<BandlimitedPulseWidth> ("blpulse~");
    f.add<AnalogueOscillator> ("analogue~");
    f.add<FBFM> ("fbfm~");
    f.add<Operator> ("operator~");
    f.add<WhiteNoise> ("white~");
    f.add<WhiteUniformNoise> ("uwhite~");
    f.add<PinkNoise> ("pink~");
    f.add<SimpleProbability> ("prob~");
    f.add<Kestro_lfo> ("lfo");

    // -- signal: clippers, bit crusher, envelopes, ramp, metronome, tables
    f.add<OSoftClip> ("softclip~");
    // The 2 in this name stands for the class OSoftClipWS; "softclip~" and "blsoftclip~" enter two
    // further classes.
    f.add<OSoftClipWS> ("softclip2~");
    f.add<SigmoidLimiter> ("sigmoid~");
    f.add<TanhLimiter> ("tanh~");
    f.add<dspLimiter> ("dsplim~");
    f.add<pblepLimiter> ("pbleplim~");
    f.add<BLOSoftClip> ("blsoftclip~");
    f.add<Kestro_Bitcrusher> ("bitcrusher");
    f.add<AnalogueEnvelope> ("aenv~");
    f.add<LinearEnvelope> ("env~");
    f.add<PitchEnvelope> ("penv~");
    f.add<SimpleLine> ("line~");
    f.add<SimpleMetro> ("metro");
    f.add<TabReadSignal> ("tabread~");
    f.add<TabWriteSignal> ("tabwrite~");

    // -- signal: chorus, matrix reverb, delays
    f.add<KestroVexChorus> ("vexchorus");
    f.add<KestroMxReverb> ("mxreverb");
    f.add<DelayWrite> ("delwrite~");
    f.add<DelayRead> ("delread~");
    f.add<SimpleDelay> ("delay~");
    f.add<StereoDelay> ("stereodelay~");

    // -- voice: FM voice
    f.add<qm7voice> ("qm7voice~");

    // -- voice: allocation
    f.add<PolyVoiceHandler> ("poly");
    f.add<MonoVoiceHandler> ("mono");
    f.add<MultiTimbral> ("multitimbre~");
    f.add<MultiOut> ("multiout~");

    // -- voice: building blocks
    f.add<Kestro_qm7env> ("qm7env");
    f.add<qm7fmosc> ("qm7fmosc~");
    f.add<wbzvoice> ("wbzvoice");

    // -- control: envelope editors bound to parameters
    f.add<EnvelopeGraphControl> ("envelopegraph");
    // This class and EnvelopeGraphControl share the base ParameterControlObject. The base has no
    // entry because its clampFor is pure virtual, so it cannot be instantiated.
    f.add<PitchEnvelopeControl> ("pitchenvcontrol");

    // -- the periphery: modifier control, filter view, FM oscillator visualiser
    f.add<ModifierControl> ("modifierui");
    f.add<FilterView> ("filterview");
    f.add<qm7vis> ("qm7vis");

    // -- display objects
    f.add<Kestro_scope> ("scope");
    f.add<Kestro_numberboxsig> ("numberboxsig");
    f.add<simpleFFT> ("simpleFFT");
}

// Hands over the function itself rather than a filled factory, so this code needs no SimpleFactory
// instance. The signature of fillObjectTable has to stay what setBuiltInTable accepts.
void installObjectTable()
{
    SimpleFactory::setBuiltInTable (&fillObjectTable);
}

} // namespace lumetra
