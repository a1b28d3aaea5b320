/*
 * Turns the numbers and tempo that reach an FM voice into the settings, targets and per-sample
 * rates held in its state. A number goes from floatvalue through a table row to a setter, which
 * stores the raw setting and, where rates depend on it, calls an update function; setSampleRate
 * calls the same update functions, so both routes share one formula. Whatever changes the state
 * through these entry points first renders a chunk left to a batch, so that chunk ends on the
 * settings it began with. A note needs its gate first, then the offset that arms its start;
 * release() ends it, at once or when the pedal lifts.
 */
#include "objects/voice/qm7voice.h"

#include "engine/NumericHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Row i names inlet i, in the same order as the setters table below. A new inlet needs its row at
// the same place in both and a higher numberOfInlets; a row left out at the end would still
// compile, as a null pointer.
const char* const inletNames[qm7voice::numberOfInlets] = {
    "port time",
    "osc1 car frequency",
    "osc1 mod frequency",
    "osc1 mod freq fixed trigger",
    "osc1 mod freq fixed val",
    "osc1 amp env attack",
    "osc1 amp env decay",
    "osc1 amp env sustain",
    "osc1 amp env release",
    "osc1 amp env repeat",
    "osc1 amp env scale",
    "osc1 carrier feedback",
    "osc1 car fb env amount",
    "osc1 mod env attack",
    "osc1 mod env decay",
    "osc1 mod env sustain",
    "osc1 mod env release",
    "osc1 mod env repeat",
    "osc1 mod env scale",
    "osc1 mod index",
    "osc1 mod index env amount",
    "osc1 mod index wah amount",
    "osc1 mod feedback",
    "osc1 mod fb env amount",
    "osc1 volume",
    "osc1 vibrato amt",
    "osc1 tremolo amt",
    "osc1 limit",
    "osc1 pan",
    "osc1 pan lfo",
    "osc2 car frequency",
    "osc2 mod frequency",
    "osc2 mod freq fixed trigger",
    "osc2 mod freq fixed val",
    "osc2 amp env attack",
    "osc2 amp env decay",
    "osc2 amp env sustain",
    "osc2 amp env release",
    "osc2 amp env repeat",
    "osc2 amp env scale",
    "osc2 carrier feedback",
    "osc2 car fb env amount",
    "osc2 mod env attack",
    "osc2 mod env decay",
    "osc2 mod env sustain",
    "osc2 mod env release",
    "osc2 mod env repeat",
    "osc2 mod env scale",
    "osc2 mod index",
    "osc2 mod index env amount",
    "osc2 mod index wah amount",
    "osc2 mod feedback",
    "osc2 mod fb env amount",
    "osc2 volume",
    "osc2 vibrato amt",
    "osc2 tremolo amt",
    "osc2 limit",
    "osc2 pan",
    "osc2 pan lfo",
    "pitch env start",
    "pitch env end",
    "pitch env time",
    "env trigger",
    "offset samples",
    "osc mix",
    "crossmod",
    "lfo wave",
    "lfo rate",
    "lfo intro",
    "lfo smooth",
    "lfo samplehold",
    "lfo noise",
    "sustaincc",
    "lfo sync",
    "lfo sync rate"
};

// Inlet i reaches row i of this table.
const qm7voice::Setter setters[qm7voice::numberOfInlets] = {
    &qm7voice::setPortamentos,
    &qm7voice::setOSC1CarrierFrequency,
    &qm7voice::setOSC1ModFrequency,
    &qm7voice::setOSC1ModFreqFixTrig,
    &qm7voice::setOSC1ModFreqFixVal,
    &qm7voice::setOSC1AmpEnvAttack,
    &qm7voice::setOSC1AmpEnvDecay,
    &qm7voice::setOSC1AmpEnvSustain,
    &qm7voice::setOSC1AmpEnvRelease,
    &qm7voice::setOSC1AmpEnvRepeat,
    &qm7voice::setOSC1AmpEnvScale,
    &qm7voice::setOSC1CarrierFeedback,
    &qm7voice::setOSC1CarrierFeedbackEnvAmt,
    &qm7voice::setOSC1ModEnvAttack,
    &qm7voice::setOSC1ModEnvDecay,
    &qm7voice::setOSC1ModEnvSustain,
    &qm7voice::setOSC1ModEnvRelease,
    &qm7voice::setOSC1ModEnvRepeat,
    &qm7voice::setOSC1ModEnvScale,
    &qm7voice::setOSC1ModIndex,
    &qm7voice::setOSC1ModIndexEnvAmt,
    &qm7voice::setOSC1ModIndexWahAmt,
    &qm7voice::setOSC1ModFeedback,
    &qm7voice::setOSC1ModFeedbackEnvAmt,
    &qm7voice::setOSC1Volume,
    &qm7voice::setOSC1VibratoAmt,
    &qm7voice::setOSC1TremoloAmt,
    &qm7voice::setOSC1Limit,
    &qm7voice::setOSC1Pan,
    &qm7voice::setOSC1PanLFO,
    &qm7voice::setOSC2CarrierFrequency,
    &qm7voice::setOSC2ModFrequency,
    &qm7voice::setOSC2ModFreqFixTrig,
    &qm7voice::setOSC2ModFreqFixVal,
    &qm7voice::setOSC2AmpEnvAttack,
    &qm7voice::setOSC2AmpEnvDecay,
    &qm7voice::setOSC2AmpEnvSustain,
    &qm7voice::setOSC2AmpEnvRelease,
    &qm7voice::setOSC2AmpEnvRepeat,
    &qm7voice::setOSC2AmpEnvScale,
    &qm7voice::setOSC2CarrierFeedback,
    &qm7voice::setOSC2CarrierFeedbackEnvAmt,
    &qm7voice::setOSC2ModEnvAttack,
    &qm7voice::setOSC2ModEnvDecay,
    &qm7voice::setOSC2ModEnvSustain,
    &qm7voice::setOSC2ModEnvRelease,
    &qm7voice::setOSC2ModEnvRepeat,
    &qm7voice::setOSC2ModEnvScale,
    &qm7voice::setOSC2ModIndex,
    &qm7voice::setOSC2ModIndexEnvAmt,
    &qm7voice::setOSC2ModIndexWahAmt,
    &qm7voice::setOSC2ModFeedback,
    &qm7voice::setOSC2ModFeedbackEnvAmt,
    &qm7voice::setOSC2Volume,
    &qm7voice::setOSC2VibratoAmt,
    &qm7voice::setOSC2TremoloAmt,
    &qm7voice::setOSC2Limit,
    &qm7voice::setOSC2Pan,
    &qm7voice::setOSC2PanLFO,
    &qm7voice::setPitchEnvStart,
    &qm7voice::setPitchEnvEnd,
    &qm7voice::setPitchEnvTime,
    &qm7voice::setEnvTrigger,
    &qm7voice::setOffsetSamples,
    &qm7voice::setOscMix,
    &qm7voice::setCrossmod,
    &qm7voice::setLfoWave,
    &qm7voice::setLfoRate,
    &qm7voice::setLfoIntro,
    &qm7voice::setLfoSmooth,
    &qm7voice::setLfoSampleHold,
    &qm7voice::setLfoNoise,
    &qm7voice::sustain,
    &qm7voice::setLfoSync,
    &qm7voice::setLfoSyncRate
};

// Indexed by the truncated sync rate: entry 0 is one LFO cycle over 16 beats, entry 7 one per
// beat, entry 16 eight per beat. updateLfoIncrement tests the index against 16, so a change of
// length must be made there too.
constexpr float lfoCyclesPerBeat[17] = { 0.0625f, 0.125f, 0.25f, 0.33333f, 0.375f, 0.5f, 0.75f, 1.0f, 1.33333f,
                                         1.5f, 2.0f, 2.6666f, 3.0f, 4.0f, 5.3332f, 6.0f, 8.0f };

// The power is taken in double and rounded to float once. The argument counts octaves: 1 gives 2,
// 0 gives 1 and -1 gives 0.5.
inline float powerOfTwo (float x) noexcept
{
    return (float) std::pow (2.0, (double) x);
}
} // namespace

//==============================================================================
qm7voice::qm7voice (int argc, const std::string* argv)
    : SimpleObject ("qm7voice~", numberOfInlets, 5, argc, argv),
      tables (Qm7VoiceTables::get())
{
    setDescription ("optimised two-operator FM voice");
    setCategories ("Oscillator, FM");
    // notify() does not look at the name and reads each payload as a float tempo, so a second kind
    // of notification would need a test there.
    setNotificationFlagText ("tempo");

    for (int i = 0; i < numberOfInlets; ++i)
        setupInlet (CONTYPE_FLOAT, i, inletNames[i]);

    setupOutlet (CONTYPE_SIGNAL, 0, "output left");
    setupOutlet (CONTYPE_SIGNAL, 1, "output right");
    setupOutlet (CONTYPE_SIGNAL, 2, "output osc1");
    setupOutlet (CONTYPE_SIGNAL, 3, "output osc2");
    setupOutlet (CONTYPE_FLOAT, 4, "reset trig");

    for (auto& osc : state.osc)
    {
        // Only the raw settings are written here; setSampleRate derives the amplitude envelope's
        // sustainLevel from its setting.
        osc.amp.sustainSetting = 1.0f;
        osc.mod.sustainSetting = 0.0f;
    }

    state.osc[0].amp.timeScale = 1.0f;
    lfoTable = tables.sine;
}

void qm7voice::bang (int) {}

void qm7voice::floatvalue (int inlet, const float* value)
{
    // The setters dereference their argument untested and the table is indexed unchecked, so both
    // tests have to come first.
    if (value == nullptr || inlet < 0 || inlet >= numberOfInlets)
        return;

    const auto setter = setters[(size_t) inlet];

    // Without a queue (a voice used on its own) there is no audio thread to hand over to.
    if (getEventQueue() != nullptr && isMessageThread())
    {
        // The pointer is only good during this call, while the setter runs later, so the value
        // itself travels with the queued call.
        const float copy = *value;
        // The guard ties the call to life, so a setter still queued when the voice is destroyed
        // does not run on it.
        queueEvent (life.guard ([this, setter, copy] {
            renderWaitingChunk();
            (this->*setter) (&copy);
        }));
        return;
    }

    // The waiting chunk comes first here as well: it would otherwise be rendered with the new
    // setting.
    renderWaitingChunk();
    (this->*setter) (value);
}

void qm7voice::notify (const std::string&, void* payload)
{
    if (payload == nullptr)
        return;

    // The fraction is dropped: 120.9 counts as 120, and 0.5 becomes 0 and is ignored by the test
    // below.
    const int32_t bpm = numeric::truncateSaturating (*static_cast<const float*> (payload));

    if (bpm <= 0)
        return;

    // The LFO state belongs to the audio thread: a tempo told on the message thread
    // waits in an atomic for the start of the next block. The last one told wins.
    if (getEventQueue() != nullptr && isMessageThread())
    {
        // The test above lets only positive tempos through, so a stored value cannot be mistaken
        // for 0, which means none waiting.
        pendingTempo.store (bpm);
        return;
    }

    renderWaitingChunk();
    applyTempo (bpm);
}

void qm7voice::applyTempo (int32_t bpm) noexcept
{
    // A tempo is kept even while the LFO runs free, so turning sync on later finds it; a repeated
    // tempo costs no recalculation.
    if (bpm > 0 && bpm != state.lfo.tempo)
    {
        state.lfo.tempo = bpm;
        updateLfoIncrement();
    }
}

void qm7voice::setSampleRate (float rate)
{
    // The waiting chunk was taken with the old rate's increments, so it must be rendered before
    // any of them change.
    renderWaitingChunk();
    SimpleObject::setSampleRate (rate);

    // Written as a negation so that NaN falls back to 44100 along with zero and negative rates;
    // the divisions below rely on a positive rate.
    if (! (sampleRate > 0.0f))
        sampleRate = 44100.0f;

    // Table positions to advance per sample for each hertz.
    phaseIncrementPerHertz = (float) qm7::tableLength / sampleRate;
    // Glide lengths are counted in samples, so a glide under way restarts from its current value
    // with a length for the new rate.
    restartGlides();

    auto& lfo = state.lfo;
    lfo.rate = qm7::clampRange (lfo.rate, 0.0f, 40.0f);
    updateLfoIncrement();
    updateLfoIntro();
    updateLfoPeriod();

    for (int osc = 0; osc < 2; ++osc)
    {
        updateAmpEnvRates (osc);
        updateAmpEnvRelease (osc);
        auto& amp = state.osc[osc].amp;
        // The level does not depend on the sample rate; it is derived here so that it agrees with
        // a setting the constructor wrote directly.
        amp.sustainLevel = std::clamp (amp.sustainSetting * amp.sustainScale, 0.0f, 1.0f);
        updateModEnvRates (osc);
        updateModEnvRelease (osc);
    }

    // One rate for both oscillators: a fall of 1 over minReleaseTime, whatever release time is
    // set.
    state.fastReleaseRate = 1.0f / (qm7::Envelope::minReleaseTime * sampleRate);
}

//==============================================================================
void qm7voice::setPortamentos (const float* v) noexcept
{
    glideTimeMs = *v;
    restartGlides();
}

void qm7voice::restartGlides() noexcept
{
    // The fixed 1.52 ms means that even a glide time of 0 ramps: at 44100 Hz it gives 67.03
    // samples, truncated to 67.
    glideSeconds = (float) (glideTimeMs * 0.001 + 0.00152);
    const float samples = glideSeconds * sampleRate;
    // Below two samples, or with NaN, the length is 1, so the division by glideLength below never
    // meets zero or a negative length.
    state.glideLength = samples >= 2.0f ? numeric::truncateSaturating (samples) : 1;
    state.glidesArrived = false;

    for (auto& g : state.glides)
    {
        // A one-sample glide lands at once, and its count starts out equal to the glide length, as
        // for a finished one.
        if (state.glideLength == 1)
        {
            g.current = g.target;
            g.step = 0.0f;
            g.count = 1;
        }
        else
        {
            // The step covers what is left from the current value, so a retarget in mid-glide
            // makes no jump. From 440 to 880 over 67 samples the step is about 6.567.
            const float difference = g.target - g.current;
            g.step = (float) ((double) difference / state.glideLength);
            g.count = 0;
        }
    }
}

void qm7voice::setCarrierFrequency (int osc, float x) noexcept
{
    // Carriers sit at even places and modulators at odd ones: oscillator index 1 uses glides 2 and
    // 3. The restart covers all four, so the others also begin a full-length ramp from where they
    // are.
    state.glides[osc * 2].target = x;
    restartGlides();
}

void qm7voice::setModFrequency (int osc, float x) noexcept
{
    state.glides[osc * 2 + 1].target = x;
    restartGlides();
}

//==============================================================================
void qm7voice::updateAmpEnvRates (int osc) noexcept
{
    auto& e = state.osc[osc].amp;
    // The minimum is added to the scaled time rather than used as a floor, so an attack of 0 still
    // takes minAttackTime. The repeat rate is refreshed last because its cycle contains both
    // times.
    e.attackRate = qm7::rateForTime (e.attackTime * e.timeScale + qm7::Envelope::minAttackTime, sampleRate);
    e.decayRate = qm7::rateForTime (e.decayTime * e.timeScale + qm7::Envelope::minDecayTime, sampleRate);
    updateAmpEnvRepeat (osc);
}

void qm7voice::updateAmpEnvRepeat (int osc) noexcept
{
    auto& e = state.osc[osc].amp;
    // The repeats fade over the setting times one attack and decay, minimums included. With 3
    // repeats, a 0.5 s cycle and a scale of 1 that is 1.5 s; a setting of 0 or less gives rate 0.
    const float cycle = e.attackTime + qm7::Envelope::minAttackTime + e.decayTime + qm7::Envelope::minDecayTime;
    e.repeatRate = e.repeatSetting > 0.0f ? qm7::rateForTime (e.repeatSetting * cycle * e.timeScale, sampleRate) : 0.0f;
}

void qm7voice::updateAmpEnvRelease (int osc) noexcept
{
    auto& e = state.osc[osc].amp;
    const float t = e.releaseTime * e.timeScale + qm7::Envelope::minReleaseTime;
    e.releaseRate = qm7::rateForTime (t, sampleRate);

    if (osc == 0 && t > 0.0f)
        state.fastReleaseRate = 1.0f / (qm7::Envelope::minReleaseTime * sampleRate);
}

void qm7voice::setAmpEnvAttack (int osc, float x) noexcept
{
    state.osc[osc].amp.attackTime = x;
    updateAmpEnvRates (osc);
}

void qm7voice::setAmpEnvDecay (int osc, float x) noexcept
{
    state.osc[osc].amp.decayTime = x;
    updateAmpEnvRates (osc);
}

void qm7voice::setAmpEnvSustain (int osc, float x) noexcept
{
    auto& e = state.osc[osc].amp;
    e.sustainSetting = x;
    // The raw setting is kept beside the clamped level, so a later scale change starts from what
    // was set and not from a clipped value.
    e.sustainLevel = std::clamp (x * e.sustainScale, 0.0f, 1.0f);
}

void qm7voice::setAmpEnvRelease (int osc, float x) noexcept
{
    state.osc[osc].amp.releaseTime = x;
    updateAmpEnvRelease (osc);
}

void qm7voice::setAmpEnvRepeat (int osc, float x) noexcept
{
    state.osc[osc].amp.repeatSetting = x;
    updateAmpEnvRepeat (osc);
}

void qm7voice::setAmpEnvScale (int osc, float x) noexcept
{
    auto& e = state.osc[osc].amp;
    // Times follow the square of the sustain factor: x = 1 makes them four times as long and
    // doubles the sustain, so 0.8 becomes 1.6 and is clamped to 1. Both scales must be stored
    // before the updates below read them.
    e.timeScale = powerOfTwo (2.0f * x);
    e.sustainScale = powerOfTwo (x);
    updateAmpEnvRates (osc);
    updateAmpEnvRelease (osc);
    e.sustainLevel = std::clamp (e.sustainSetting * e.sustainScale, 0.0f, 1.0f);
}

//==============================================================================
void qm7voice::updateModEnvRates (int osc) noexcept
{
    auto& e = state.osc[osc].mod;
    e.attackRate = qm7::rateForTime (e.attackTime * e.timeScale + qm7::Envelope::minAttackTime, sampleRate);
    e.decayRate = qm7::rateForTime (e.decayTime * e.timeScale + qm7::Envelope::minDecayTime, sampleRate);
    updateModEnvRepeat (osc);
}

void qm7voice::updateModEnvRepeat (int osc) noexcept
{
    auto& e = state.osc[osc].mod;
    // Same cycle as the amplitude envelope's, but with an upper limit: 100 repeats of a 0.25 s
    // cycle still fade, over 25 s.
    const float cycle = e.attackTime + qm7::Envelope::minAttackTime + e.decayTime + qm7::Envelope::minDecayTime;

    // above 100 repeats the countdown stays at 1: the repetitions never fade
    e.repeatRate = e.repeatSetting > 0.0f && e.repeatSetting <= 100.0f
                       ? qm7::rateForTime (e.repeatSetting * cycle * e.timeScale, sampleRate)
                       : 0.0f;
}

void qm7voice::updateModEnvRelease (int osc) noexcept
{
    auto& e = state.osc[osc].mod;
    const float t = e.releaseTime * e.timeScale + qm7::Envelope::minReleaseTime;

    // a release longer than 10 s holds the level for good
    e.releaseRate = t > 10.0f ? 0.0f : qm7::rateForTime (t, sampleRate);
}

void qm7voice::setModEnvAttack (int osc, float x) noexcept
{
    state.osc[osc].mod.attackTime = x;
    updateModEnvRates (osc);
}

void qm7voice::setModEnvDecay (int osc, float x) noexcept
{
    state.osc[osc].mod.decayTime = x;
    updateModEnvRates (osc);
}

void qm7voice::setModEnvSustain (int osc, float x) noexcept
{
    auto& e = state.osc[osc].mod;
    e.sustainSetting = x;
    // Unlike the amplitude envelope, no scale enters the level, which is why setModEnvScale leaves
    // the sustain alone.
    e.sustainLevel = std::clamp (x, 0.0f, 1.0f);
}

void qm7voice::setModEnvRelease (int osc, float x) noexcept
{
    state.osc[osc].mod.releaseTime = x;
    updateModEnvRelease (osc);
}

void qm7voice::setModEnvRepeat (int osc, float x) noexcept
{
    state.osc[osc].mod.repeatSetting = x;
    updateModEnvRepeat (osc);
}

void qm7voice::setModEnvScale (int osc, float x) noexcept
{
    state.osc[osc].mod.timeScale = powerOfTwo (2.0f * x);
    updateModEnvRates (osc);
    updateModEnvRelease (osc);
}

//==============================================================================
void qm7voice::setPitchEnvStart (const float* v) noexcept
{
    // The value is in octaves: 1 starts at twice the pitch and stores -1 as the complement, -1
    // starts at half and stores 0.5.
    state.pitch.startRatio = powerOfTwo (*v);
    state.pitch.oneMinusStartRatio = 1.0f - state.pitch.startRatio;
}

void qm7voice::setPitchEnvEnd (const float* v) noexcept
{
    state.pitch.endRatio = powerOfTwo (*v);
}

void qm7voice::setPitchEnvTime (const float* v) noexcept
{
    auto& p = state.pitch;
    p.time = *v;
    // A time of 0 would divide by zero and instead gets rate 1, the whole way in one sample; 0.1 s
    // at 44100 Hz gives 1/4410. Release shares the attack's rate.
    p.attackRate = p.time != 0.0f ? 1.0f / (p.time * sampleRate) : 1.0f;
    p.releaseRate = p.attackRate;
}

void qm7voice::setEnvTrigger (const float* v) noexcept
{
    // Truncated towards zero, so a value such as 0.7 counts as a note-off.
    state.gate = numeric::truncateSaturating (*v);

    // While the pedal is held a note-off, all notes off (-1) included, waits for
    // the pedal to lift; the release is then fast for -1.
    if (state.gate > 0)
        state.idle = false; // the note itself starts when its offset comes due
    else if (! state.sustainPedal)
        release();
}

void qm7voice::setOffsetSamples (const float* v) noexcept
{
    // An offset only arms a note whose gate is already open, so the trigger has to be sent first;
    // after a note-off the offset is ignored.
    if (state.gate > 0)
    {
        state.startCountdown = numeric::truncateSaturating (*v);
        state.startPending = true;
    }
}

void qm7voice::sustain (const float* v) noexcept
{
    if (*v != 0.0f)
    {
        state.sustainPedal = true;
        return;
    }

    state.sustainPedal = false;

    // Lifting the pedal ends only a note whose key is already up; with the gate still positive the
    // note plays on.
    if (state.gate > 0)
        state.idle = false;
    else
        release();
}

void qm7voice::release() noexcept
{
    auto& p = state.pitch;
    p.stage = qm7::pitchRelease;
    // The pitch leaves from wherever it stands, so a note-off during the attack makes no jump:
    // from ratio 1.5 to an end ratio of 1 the span is -0.5.
    p.holdValue = p.outputRatio;
    p.releaseSpan = p.endRatio - p.outputRatio;

    // An all-notes-off (-1) speeds up this release only; later releases use the set time.
    const bool fast = state.gate == -1;

    for (auto& osc : state.osc)
    {
        for (auto* e : { &osc.amp, &osc.mod })
        {
            e->stage = qm7::releaseStage;
            // The envelopes likewise fall from their present output, not from the sustain level,
            // and any repeats stop.
            e->heldLevel = e->output;
            e->repeatCountdown = 0.0f;
            e->attackStart = 0.0f;
        }

        osc.amp.fastRelease = fast;
    }

    // With both amplitude envelopes already finished there is nothing to fade, as when a note is
    // let go before its offset came due, so the voice goes straight back to idle.
    if (state.osc[0].amp.finished && state.osc[1].amp.finished)
        state.idle = true;

    // A start still counting down is cancelled, or the note would begin after its own note-off.
    state.startPending = false;
}

void qm7voice::setOscMix (const float* v) noexcept { mixTarget.exchange (*v); }
void qm7voice::setCrossmod (const float* v) noexcept { crossmod.exchange (*v); }

//==============================================================================
void qm7voice::setLfoWave (const float* v) noexcept { state.lfo.wave = *v; }

void qm7voice::setLfoRate (const float* v) noexcept
{
    state.lfo.rate = qm7::clampRange (*v, 0.0f, 40.0f);
    updateLfoIncrement();
}

void qm7voice::setLfoIntro (const float* v) noexcept
{
    state.lfo.introTime = *v;
    updateLfoIntro();
}

void qm7voice::setLfoSmooth (const float* v) noexcept
{
    // The cap at 0.999 keeps oneMinusSmooth from reaching 0.
    state.lfo.smooth = qm7::clampRange (*v, 0.0f, 0.999f);
    state.lfo.oneMinusSmooth = 1.0f - state.lfo.smooth;
}

void qm7voice::setLfoSampleHold (const float* v) noexcept
{
    state.lfo.sampleHoldTime = *v;
    updateLfoPeriod();
}

void qm7voice::setLfoNoise (const float* v) noexcept
{
    state.lfo.noise = qm7::clampRange (*v, 0.0f, 1.0f);
    state.lfo.oneMinusNoise = 1.0f - state.lfo.noise;
}

void qm7voice::setLfoSync (const float* v) noexcept
{
    state.lfo.sync = *v;
    updateLfoIncrement();
}

void qm7voice::setLfoSyncRate (const float* v) noexcept
{
    state.lfo.syncRate = *v;
    updateLfoIncrement();
}

void qm7voice::updateLfoIncrement() noexcept
{
    auto& lfo = state.lfo;

    if (lfo.sync == 0.0f)
    {
        // The added 0.01 Hz keeps the LFO moving at rate 0, one cycle in 100 s.
        lfo.increment = (float) ((lfo.rate + 0.01) / sampleRate);
        return;
    }

    const int32_t i = numeric::truncateSaturating (lfo.syncRate);
    // An index outside the table means one cycle per beat. At 120 beats per minute and 44100 Hz a
    // beat is 22050 samples, so index 5 (0.5) gives one cycle in 44100 samples.
    const float cycles = i >= 0 && i <= 16 ? lfoCyclesPerBeat[i] : 1.0f;
    lfo.increment = (1.0f / (sampleRate / ((float) lfo.tempo / 60.0f))) * cycles;
}

void qm7voice::updateLfoIntro() noexcept
{
    auto& lfo = state.lfo;
    // The limited time, in milliseconds, replaces the setting. The negated test below also turns
    // NaN into 0.02.
    lfo.introTime = std::min (lfo.introTime, 2000.0f);

    if (! (lfo.introTime > 0.02f))
        lfo.introTime = 0.02f;

    // The shortest intro, 0.02 ms, is 0.882 samples at 44100 Hz and would give about 1.13, so the
    // increment is capped at 1.
    lfo.introIncrement = (float) std::min (1.0, 1.0 / ((double) sampleRate * lfo.introTime * 0.001));
}

void qm7voice::updateLfoPeriod() noexcept
{
    auto& lfo = state.lfo;
    // The time is in seconds: 0.01 at 44100 Hz holds for 441 samples. Zero, negative, NaN or
    // shorter than a sample all end as a period of 1.
    lfo.period = lfo.sampleHoldTime == 0.0f ? 1.0f : lfo.sampleHoldTime * sampleRate;

    if (! (lfo.period > 1.0f))
        lfo.period = 1.0f;
}
