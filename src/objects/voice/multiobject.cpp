/*
 * Builds a polyphonic instrument out of copies of one container and mixes their audio block by
 * block, and also holds a small number calculator made of child objects. Activation creates the
 * children through the controller in a fixed order: the allocator at 0, the copies from 1 on, the
 * two "join~" objects last. Wiring, rendering and number forwarding all find children by these
 * positions. Numbers go to the allocator, which reaches the copies over its connections, while
 * render pulls the copies, finishes the chunks their voices left to a shared batch and only then
 * sums the blocks. Until activation has built something, numbers are dropped and render writes
 * zeros.
 */
#include "objects/voice/multiobject.h"

#include "engine/IdleSleep.h"
#include "engine/NumericHelpers.h"
#include "engine/SimpleObjectController.h"
#include "objects/control/SimpleContainer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace
{
// Also the index of the allocator's first reset inlet: voice 0 is reset on inlet 9, voice 3 on
// inlet 12.
constexpr int allocatorInlets = 9;
constexpr int outletsPerVoice = 5;
constexpr int endOfSoundOutlet = 2;

/** The copy count of "arg1", truncated toward zero; NaN and negatives give 0. */
int copyCountOf (float a) noexcept
{
    // The upper limit keeps the count within the tables sized by maxCopies: 3.9 gives 3 and 20
    // gives 16.
    return numeric::truncateClamped<int> (a, 0.0f, (float) MultiTimbral::maxCopies, 0);
}

/** A copy whose outlets 0 and 1 are signals, or nullptr (a copy of a missing template has no ports). */
SimpleObject* renderableCopy (SimpleObject* copy) noexcept
{
    if (copy == nullptr || copy->getNumOutlets() < 2)
        return nullptr;

    if (copy->getOutlets()[0]->type != CONTYPE_SIGNAL || copy->getOutlets()[1]->type != CONTYPE_SIGNAL)
        return nullptr;

    return copy;
}

/** Writes samples [0, n) of the sums of the copies' blocks, each sum in
    child order. Sixteen samples at a time keep their sums in registers, every
    block read once and the sums stored once. */
inline void sumCopies (const float* const* lefts, const float* const* rights, int count, float* left, float* right,
                       int n) noexcept
{
    // Shared by both loops, so the second takes up where the first stops: with n = 40 the SSE loop
    // covers samples 0 to 31 and the plain loop 32 to 39. Without SSE2 the plain loop does the
    // whole block.
    int start = 0;

#if defined(__SSE2__)
    for (; start + 16 <= n; start += 16)
    {
        // Loads four samples without needing an aligned address; q picks the group, so start 16
        // and q 2 read samples 24 to 27.
        const auto at = [start] (const float* block, int q) { return _mm_loadu_ps (block + start + 4 * q); };
        // The sums start from copy 0 instead of zero, so count must be at least 1; render returns
        // before the call when it is 0.
        __m128 l0 = at (lefts[0], 0), l1 = at (lefts[0], 1), l2 = at (lefts[0], 2), l3 = at (lefts[0], 3);
        __m128 r0 = at (rights[0], 0), r1 = at (rights[0], 1), r2 = at (rights[0], 2), r3 = at (rights[0], 3);

        // Float addition depends on order, so this loop adds the copies in the same order as the
        // plain loop below.
        for (int c = 1; c < count; ++c)
        {
            l0 = _mm_add_ps (l0, at (lefts[c], 0));
            l1 = _mm_add_ps (l1, at (lefts[c], 1));
            l2 = _mm_add_ps (l2, at (lefts[c], 2));
            l3 = _mm_add_ps (l3, at (lefts[c], 3));
            r0 = _mm_add_ps (r0, at (rights[c], 0));
            r1 = _mm_add_ps (r1, at (rights[c], 1));
            r2 = _mm_add_ps (r2, at (rights[c], 2));
            r3 = _mm_add_ps (r3, at (rights[c], 3));
        }

        _mm_storeu_ps (left + start, l0);
        _mm_storeu_ps (left + start + 4, l1);
        _mm_storeu_ps (left + start + 8, l2);
        _mm_storeu_ps (left + start + 12, l3);
        _mm_storeu_ps (right + start, r0);
        _mm_storeu_ps (right + start + 4, r1);
        _mm_storeu_ps (right + start + 8, r2);
        _mm_storeu_ps (right + start + 12, r3);
    }
#endif

    for (int s = start; s < n; ++s)
    {
        float sumL = lefts[0][s], sumR = rights[0][s];

        for (int c = 1; c < count; ++c)
        {
            sumL += lefts[c][s];
            sumR += rights[c][s];
        }

        left[s] = sumL;
        right[s] = sumR;
    }
}
} // namespace

//==============================================================================
MultiTimbral::MultiTimbral (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("multitimbre~");
    setCategories ("Utility");
    setDescription ("loads n-copies of container and hooks up to poly (eg. \"multitimbre~ 8 namedcont\"). assumes container "
                    "has 5-inlets (note+velocity+) and 3-outlets (left, right, and env finished trigger)");

    // The inlets must stay in the order of the allocator's first nine, because floatvalue passes
    // the index on unchanged.
    addInlet ("pitch input", CONTYPE_FLOAT);
    addInlet ("velocity input", CONTYPE_FLOAT);
    addInlet ("channel input", CONTYPE_FLOAT);
    addInlet ("aftertouch input", CONTYPE_FLOAT);
    addInlet ("aftertouch channel input", CONTYPE_FLOAT);
    addInlet ("poly/mono input style (0=poly, 1=mono, 2=legato)", CONTYPE_FLOAT);
    addInlet ("polypitchbend channel", CONTYPE_FLOAT);
    addInlet ("polypitchbend input", CONTYPE_FLOAT);
    addInlet ("midi sample offset", CONTYPE_FLOAT);

    addOutlet ("left output", CONTYPE_SIGNAL);
    addOutlet ("right output", CONTYPE_SIGNAL);
}

void MultiTimbral::floatvalue (int inlet, const float* value)
{
    // The index limit also keeps outside numbers away from the allocator's reset inlets, which
    // begin right after the forwarded ones.
    if (inlet < 0 || inlet >= allocatorInlets || getChildren().empty() || getChildren()[0] == nullptr)
        return;

    getChildren()[0]->floatvalue (inlet, value);
}

void MultiTimbral::activate()
{
    if (activated)
        return;

    // Set before the arguments are checked, so an activation that builds nothing is not tried
    // again by a later call.
    activated = true;
    copyCount = copyCountOf (getFloatAttribute ("arg1"));
    const auto identifier = getAttribute ("arg2");

    if (copyCount < 1 || identifier.empty() || getController() == nullptr)
    {
        // A count of 0 stands for "nothing built": the per-copy loops in render then do no work
        // and the outputs are zeroed.
        copyCount = 0;
        return;
    }

    const auto n = std::to_string (copyCount);
    // Must be the first line run, since the allocator is addressed as child 0.
    getController()->parseCommand (this, "+ name=\"poly\", arg1=\"" + n + "\",", true);

    {
        // Only copies are made here: the template's lines are read once for all of them.
        const SimpleObjectController::TemplateBatch batch (*getController());

        for (int v = 0; v < copyCount; ++v)
            getController()->parseCommand (this, "+ name=\"container\", arg1=\"" + identifier + "\", template=\"1", true);
    }

    // The first "join~" becomes child copyCount + 1 and takes the left signals, the second
    // copyCount + 2 and takes the right ones.
    getController()->parseCommand (this, "+ name=\"join~\", arg1=\"" + n + "\",", true);
    getController()->parseCommand (this, "+ name=\"join~\", arg1=\"" + n + "\",", true);

    // A line that created nothing shifts every later child: wiring by position would be wrong.
    if ((int) getChildren().size() != copyCount + 3)
    {
        // Four copies need exactly 7 children. On a mismatch the children already made stay, but
        // no copy is wired, rendered or summed.
        copyCount = 0;
        return;
    }

    for (int v = 0; v < copyCount; ++v)
        wireVoice (v);

    // -1 marks a copy without a voice; the zeros from the initializer would point at child 0.
    voiceChild.fill (-1);

    for (int v = 0; v < copyCount; ++v)
    {
        const auto& inside = getChildren()[(size_t) v + 1]->getChildren();

        for (size_t k = 0; k < inside.size(); ++k)
        {
            if (dynamic_cast<qm7voice*> (inside[k]) != nullptr)
            {
                // Only the first voice of a copy is recorded. The index is kept rather than a
                // pointer, and findBatchedVoices looks it up afresh after a graph change.
                voiceChild[(size_t) v] = (int32_t) k;
                break;
            }
        }
    }

    try
    {
        copyOrder.reserve (getChildren().size());
        // render uses this list only while its capacity covers the child count, so push_back there
        // does not allocate on the audio thread.
        copyRoots.reserve (getChildren().size());
    }
    catch (...)
    {
        // Without room the copies are pulled live: the same output, only slower.
    }

    copyOrder.invalidate();
}

// Example with 4 copies and v = 2: allocator outlets 10 to 14 go to inlets 0 to 4 of child 3, the
// end-of-sound outlet returns to allocator inlet 11, and the two signals go to inlet 2 of children
// 5 and 6.
void MultiTimbral::wireVoice (int v)
{
    const int copy = v + 1;
    const int leftJoin = copyCount + 1;
    const int rightJoin = copyCount + 2;

    for (int k = 0; k < outletsPerVoice; ++k)
        getController()->connectObject (this, 0, v * outletsPerVoice + k, copy, k);

    getController()->connectObject (this, copy, endOfSoundOutlet, 0, allocatorInlets + v);
    getController()->connectObject (this, copy, 0, leftJoin, v);
    getController()->connectObject (this, copy, 1, rightJoin, v);
}

// Derives two separate permissions from the current wiring: whether a block may be skipped when
// all voices are idle, and which voices may leave chunks to the batch. The stored graph version
// tells render when to call this again.
void MultiTimbral::findBatchedVoices() noexcept
{
    batchedVersion = graphVersion();
    batchedFound = true;
    silentCopyVoices.fill (nullptr);
    // Requiring the allocator and all copies to be present makes the child index in the next loop
    // valid.
    everyCopySkippable = copyCount > 0 && copyCount + 1 <= (int) getChildren().size();

    for (int v = 0; v < copyCount && everyCopySkippable; ++v)
    {
        auto* copy = dynamic_cast<SimpleContainer*> (getChildren()[(size_t) v + 1]);
        qm7voice* voice = nullptr;

        if (copy == nullptr)
        {
            everyCopySkippable = false;
            break;
        }

        for (auto* child : copy->getChildren())
        {
            // Only the first voice is taken; a further one falls through to the signal outlet test
            // below like any other child.
            if (auto* found = dynamic_cast<qm7voice*> (child); found != nullptr && voice == nullptr)
            {
                voice = found;
                continue;
            }

            if (child == nullptr || dynamic_cast<SimpleSigOutletObject*> (child) != nullptr)
                continue;

            // Another signal source could still sound while the voice is idle, an effect with a
            // tail for example, so one such child rules out skipping for the whole instrument.
            for (auto* outlet : child->getOutlets())
                if (outlet->type == CONTYPE_SIGNAL)
                    everyCopySkippable = false;
        }

        silentCopyVoices[(size_t) v] = voice;
        everyCopySkippable = everyCopySkippable && voice != nullptr;
    }

    // Runs over the full table, not just the built copies, so that no pointer from an earlier
    // graph survives.
    for (int v = 0; v < maxCopies; ++v)
    {
        auto& batched = batchedVoices[(size_t) v];
        batched = {};

        if (v >= copyCount || v + 1 >= (int) getChildren().size() || voiceChild[(size_t) v] < 0)
            continue;

        auto* copy = dynamic_cast<SimpleContainer*> (getChildren()[(size_t) v + 1]);

        // The index dates from activation and the copy's children may have changed since, so both
        // its range and the child's type are tested again.
        if (copy == nullptr || (size_t) voiceChild[(size_t) v] >= copy->getChildren().size())
            continue;

        auto* voice = dynamic_cast<qm7voice*> (copy->getChildren()[(size_t) voiceChild[(size_t) v]]);

        if (voice == nullptr || voice->getOutlets().size() < 4)
            continue;

        // Every signal read by nothing but an "outlet~" child, which copies it to the
        // copy's outlet and renders nothing else; one of an unconnected outlet does
        // not render at all.
        BatchedVoice found { voice, {} };
        bool readElsewhere = false;

        for (size_t k = 0; k < 4; ++k)
        {
            found.ports[k] = -1;
            auto* target = voice->getOutlets()[k]->targetObject;

            if (target == nullptr)
                continue;

            auto* const outletObject = dynamic_cast<SimpleSigOutletObject*> (target);
            const auto& ports = copy->getOutlets();
            size_t j = 0;

            // The position of the "outlet~" in the copy's list is also the index of the copy's
            // outlet it feeds.
            while (outletObject != nullptr && j < copy->outletObjects.size() && copy->outletObjects[j] != target)
                ++j;

            // Any other reader would take the signal during the copies' pass, before the batch has
            // rendered it, so one such signal disqualifies the voice.
            if (outletObject == nullptr || j >= copy->outletObjects.size() || j >= ports.size()
                || ports[j]->type != CONTYPE_SIGNAL)
            {
                readElsewhere = true;
                break;
            }

            if (ports[j]->targetInlet != nullptr)
                found.ports[k] = (int32_t) j;
        }

        // All or nothing: otherwise the entry keeps its null voice, and render never offers the
        // batch to that voice.
        if (! readElsewhere)
            batched = found;
    }
}

void MultiTimbral::copyBatchedOutputs (int n) noexcept
{
    for (int v = 0; v < copyCount; ++v)
    {
        const auto& batched = batchedVoices[(size_t) v];

        // A voice that left nothing to the batch in this block needs no second copy of its
        // signals.
        if (batched.voice == nullptr || ! settledBatch.holds (batched.voice))
            continue;

        const auto& from = batched.voice->getOutlets();
        const auto& to = getChildren()[(size_t) v + 1]->getOutlets();

        // The whole block is copied, not just the late chunk, replacing what the outlet buffer
        // held after the pass.
        for (size_t k = 0; k < batched.ports.size(); ++k)
            if (batched.ports[k] >= 0)
                std::memcpy (to[(size_t) batched.ports[k]]->buffer, from[k]->buffer, sizeof (float) * (size_t) n);
    }
}

void MultiTimbral::render (int n) noexcept
{
    float* left = outlets[0]->buffer;
    float* right = outlets[1]->buffer;

    if (n <= 0 || left == nullptr || right == nullptr)
        return;

    // The flag covers the first block, when the initial version 0 could happen to equal the
    // graph's.
    if (! batchedFound || batchedVersion != graphVersion())
        findBatchedVoices();

    // Every voice idle: each copy would write silence and change nothing else.
    skippedCopies = everyCopySkippable && lumetra::idleSleep::allowed();

    // No null test is needed: everyCopySkippable holds only if each built copy has its voice in
    // this table. The loop ends at the first voice that may sound.
    for (int v = 0; v < copyCount && skippedCopies; ++v)
        skippedCopies = silentCopyVoices[(size_t) v]->rendersOnlySilence();

    if (skippedCopies)
    {
        std::memset (left, 0, sizeof (float) * (size_t) n);
        std::memset (right, 0, sizeof (float) * (size_t) n);
        return;
    }

    // The batch is lent for this pass only; the pointers are withdrawn right after it, before the
    // batch itself renders.
    for (int v = 0; v < copyCount; ++v)
        if (auto* voice = batchedVoices[(size_t) v].voice)
            voice->deferSettledChunksTo (&settledBatch);

    // No copy feeds another, so each is a root of the pass, in child order.
    const bool kept = copyOrder.hasRoom() && copyRoots.capacity() >= getChildren().size();
    bool replayed = false;
    copyRoots.clear();

    for (int i = 1; i <= copyCount && i < (int) getChildren().size(); ++i)
    {
        if (auto* copy = renderableCopy (getChildren()[(size_t) i]))
        {
            // With room, the copies are gathered for one ordered pass; without it, each is pulled
            // on the spot.
            if (kept)
                copyRoots.push_back (copy);
            else
                copy->prerender (n);
        }
    }

    if (kept && ! copyRoots.empty())
    {
        copyOrder.run (copyRoots.data(), copyRoots.size(), n);
        replayed = copyOrder.lastPassReplayed(); // a replay sets no marks
    }

    // Nothing read the waiting voices' signals during the pass: they are rendered now,
    // and their copies' outlets take them as the "outlet~" children would have.
    for (int v = 0; v < copyCount; ++v)
        if (auto* voice = batchedVoices[(size_t) v].voice)
            voice->deferSettledChunksTo (nullptr);

    // Has to be read before clear() below empties the batch.
    lastBatchSize = settledBatch.size();

    if (settledBatch.size() > 0)
    {
        // The order matters: the signals exist only after render, and copyBatchedOutputs asks the
        // batch which voices it holds, so clear comes last.
        settledBatch.render();
        copyBatchedOutputs (n);
        settledBatch.clear();
    }

    // Read after the pass: a copy's first pass at a new length re-links its blocks.
    int count = 0;

    for (int i = 1; i <= copyCount && i < (int) getChildren().size(); ++i)
    {
        if (auto* copy = renderableCopy (getChildren()[(size_t) i]))
        {
            // Entries are packed without gaps: if the second of four copies is not renderable, the
            // other three fill entries 0 to 2.
            leftBlocks[(size_t) count] = copy->getOutlets()[0]->buffer;
            rightBlocks[(size_t) count] = copy->getOutlets()[1]->buffer;
            ++count;
        }
    }

    // sumCopies reads entry 0 unconditionally, so the case of no renderable copy has to end here.
    if (count == 0)
    {
        std::memset (left, 0, sizeof (float) * (size_t) n);
        std::memset (right, 0, sizeof (float) * (size_t) n);
        return;
    }

    sumCopies (leftBlocks.data(), rightBlocks.data(), count, left, right, n);

    // The sink's end-of-block reset follows signal inlets only and never reaches the copies.
    if (! replayed)
        for (int i = 1; i <= copyCount && i < (int) getChildren().size(); ++i)
            if (auto* copy = renderableCopy (getChildren()[(size_t) i]))
                copy->resetProcessed();
}

//==============================================================================
MultiOut::MultiOut (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("multiout~");
    setDescription ("test for object owning objects algorithm");
    setCategories ("Utility");

    addInlet ("number input", CONTYPE_FLOAT);
    addOutlet ("float output", CONTYPE_FLOAT);
    addOutlet ("float output", CONTYPE_FLOAT);
}

MultiOut::~MultiOut()
{
    // Our outlets are freed by our own destructor, so no child may free them too.
    for (auto* child : getChildren())
        releaseSharedOutlet (child);
}

// Detaches a child from an outlet this object owns. Only the child's outlet 0 is looked at,
// because activate shares no other.
void MultiOut::releaseSharedOutlet (SimpleObject* child)
{
    if (child == nullptr || child->getOutlets().empty())
        return;

    // Compares pointers, so a "*" child, which has an outlet of its own, is left untouched.
    if (std::find (outlets.begin(), outlets.end(), child->getOutlets()[0]) == outlets.end())
        return;

    child->forgetFirstOutlet();
}

void MultiOut::removeChild (SimpleObject* child)
{
    // Has to precede the base call, after which the child may no longer exist.
    releaseSharedOutlet (child);
    SimpleObject::removeChild (child);
}

void MultiOut::floatvalue (int, const float* value)
{
    if (getChildren().size() < 3 || getChildren()[0] == nullptr || getChildren()[2] == nullptr)
        return;

    // For x = 2, child 0 sends 6 and child 1 puts 7 on outlet 0; then child 2 sends 10 and child 3
    // puts 110 on outlet 1. The call order fixes the order of the outputs.
    getChildren()[0]->floatvalue (0, value);
    getChildren()[2]->floatvalue (0, value);
}

void MultiOut::activate()
{
    // Existing children mean it was already built. Without a controller nothing is recorded, so a
    // later call can still build.
    if (! getChildren().empty() || getController() == nullptr)
        return;

    getController()->parseCommand (this, "+ name=\"*\", arg1=\"3\", ", true);
    getController()->parseCommand (this, "+ name=\"+\", arg1=\"1\", ", true);
    getController()->parseCommand (this, "+ name=\"*\", arg1=\"5\", ", true);
    getController()->parseCommand (this, "+ name=\"+\", arg1=\"100\", ", true);

    // The wiring below goes by position, so a missing child leaves everything unconnected and the
    // outlets unshared.
    if (getChildren().size() != 4 || std::find (getChildren().begin(), getChildren().end(), nullptr) != getChildren().end())
        return;

    getController()->connectObject (this, 0, 0, 1, 0);
    getController()->connectObject (this, 2, 0, 3, 0);

    // The "+" children send straight out of our outlets.
    for (int k = 0; k < 2; ++k)
    {
        // Gives children 1 and 3, the ends of the two chains.
        auto* child = getChildren()[(size_t) (1 + 2 * k)];

        // From here on the child and this object point at the same outlet, which is why
        // removeChild and the destructor must detach it.
        if (child->getNumOutlets() >= 1)
            child->replaceOutlet (0, outlets[(size_t) k]);
    }
}
