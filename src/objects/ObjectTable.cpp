#include "objects/ObjectTable.h"

#include "engine/SimpleFactory.h"
#include "objects/control/SimpleContainer.h"

// Each family's header joins here with its lines in the table below.

namespace lumetra
{

void fillObjectTable (SimpleFactory& f)
{
    // One line per registered name: a grep for a name finds its class here.

    // -- control: arithmetic, comparison and logic

    // -- control: math functions, mapping, random, counters, arrays

    // -- control: send/receive, variables, storage, routing, message box

    // -- control: models of on-screen controls, parameter getter and setter

    // -- control: containers and their ports
    f.add<SimpleContainer> ("container");
    f.add<SimpleInletObject> ("inlet");
    f.add<SimpleOutletObject> ("outlet");
    f.add<SimpleSigInletObject> ("inlet~");
    f.add<SimpleSigOutletObject> ("outlet~");
    f.add<SimpleTemplate> ("template");
    f.add<SimpleMouseMoved> ("mouseMoved");

    // -- control: audio sink and MIDI inputs

    // -- signal: arithmetic, routing, oscillators, mixer, reverb, select, snapshot

    // -- signal: filters

    // -- signal: band-limited and FM oscillators, noise, LFO

    // -- signal: clippers, bit crusher, envelopes, ramp, metronome, tables

    // -- signal: chorus, matrix reverb, delays

    // -- voice: FM voice

    // -- voice: allocation

    // -- voice: building blocks
}

void installObjectTable()
{
    SimpleFactory::setBuiltInTable (&fillObjectTable);
}

} // namespace lumetra
