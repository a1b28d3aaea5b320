#pragma once

#include "engine/SimpleObject.h"
#include "engine/SimpleRenderOrder.h"
#include "objects/voice/qm7voice.h"

#include <array>
#include <cstdint>
#include <vector>

/*  Objects that build and own objects: "multitimbre~" (a polyphonic instrument
    made of copies of one voice container) and "multiout~" (a small test of the
    same mechanism). Both create their children at activation through the
    controller's line reader, with themselves as parent. */

/** "multitimbre~ N identifier": at activation creates, as its children, a "poly"
    allocator for N voices, N copies of the template container with that
    identifier and two "join~" objects, and wires the allocator's five outlets
    per voice to the five inlets of each copy and each copy's end-of-sound
    outlet (outlet 2) back to the allocator's reset inlet of that voice.

    Its nine number inlets are forwarded unchanged, by index, to the allocator.
    render (audio thread) pulls every copy and writes the sum of their outlets 0
    and 1 to its left and right signal outlets; silence when nothing was built.
    The copies' outlets 0 and 1 feed the "join~" children only so that each copy
    renders them (a container renders only connected signal outlets).

    A copy's "qm7voice~" whose signals reach nothing but the copy's own "outlet~"
    children may leave the settled chunk that ends its block to a batch, rendered
    after the copies' pass, two voices per loop; its signals are then copied to the
    copy's connected outlets, as those children do. */
class MultiTimbral final : public SimpleObject
{
public:
    /** The allocator's limit: a larger count builds this many copies. */
    static constexpr int maxCopies = 16;

    MultiTimbral (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int, const char*) override {}
    /** Builds and wires the children; acts only on its first call. */
    void activate() override;

    /** The number of copies built; 0 until activated (or when nothing was built). */
    int getCopyCount() const noexcept { return copyCount; }

    /** How many copies' voices left their last chunk to the batch in the last block; for tests. */
    int getLastBatchSize() const noexcept { return lastBatchSize; }

    /** True when the last block rendered no copy: every copy's voice would only have
        written silence, so the outputs were set to zeros, the bits the copies' sum
        gives. For tests. */
    bool lastBlockSkippedCopies() const noexcept { return skippedCopies; }

private:
    void wireVoice (int v);
    void findBatchedVoices() noexcept;
    void copyBatchedOutputs (int n) noexcept;

    /** A copy's voice that may leave chunks to the batch, and for each of its four
        signals the copy's outlet it is copied to (-1: none, or one nobody reads). */
    struct BatchedVoice
    {
        qm7voice* voice = nullptr;
        std::array<int32_t, 4> ports {};
    };

    int32_t copyCount = 0;
    bool activated = false;
    // The copies' pass runs from a kept order like the top level's; room is made at
    // activation, on the message thread.
    SimpleRenderOrder copyOrder;
    std::vector<SimpleObject*> copyRoots;
    std::array<const float*, maxCopies> leftBlocks {};
    std::array<const float*, maxCopies> rightBlocks {};
    // The copies' voices, by copy: the child index found at activation, and what the
    // wiring allows, checked again whenever the graph changes.
    std::array<int32_t, maxCopies> voiceChild {};
    std::array<BatchedVoice, maxCopies> batchedVoices {};
    // Each copy's voice when the voice is the only signal object in the copy besides
    // its "outlet~" children (null otherwise): while every one of them renders only
    // silence, the copies need not render. Found with batchedVoices.
    std::array<qm7voice*, maxCopies> silentCopyVoices {};
    bool everyCopySkippable = false;
    bool skippedCopies = false;
    uint32_t batchedVersion = 0;
    bool batchedFound = false;
    int32_t lastBatchSize = 0;
    Qm7SettledBatch settledBatch;
};

/** "multiout~": a number x on its inlet sends 3x + 1 on outlet 0, then 5x + 100
    on outlet 1, computed by four children ("*" 3, "+" 1, "*" 5, "+" 100) built at
    activation. Outlets 0 and 1 are shared with the "+" children, which send
    through them directly; this object owns (and frees) the shared outlets. */
class MultiOut final : public SimpleObject
{
public:
    MultiOut (int argc, const std::string* argv);
    ~MultiOut() override;

    void render (int) override {}
    void bang (int) override {}
    /** Before activation (no children yet) a number does nothing. */
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int, const char*) override {}
    void activate() override;
    /** A child removed while it shares an outlet gives the outlet back first. */
    void removeChild (SimpleObject* child) override;

private:
    void releaseSharedOutlet (SimpleObject* child);
};
