// The batch of waiting voices: busy blocks eight to a register, then the settled
// chunks, quiet groups in lanes and the others two voices to a loop.
#include "objects/voice/qm7voiceSettledLoops.h"

#include "engine/VectorPaths.h"
#include "objects/voice/qm7voiceLanes.h"

#include <algorithm>

using namespace qm7settled;

void Qm7SettledBatch::renderBusy() noexcept
{
    // each busy voice once (a voice with a second entry waits once)
    qm7voice* busy[capacity];
    int busyCount = 0;

    for (int i = 0; i < count; ++i)
    {
        auto* v = voices[(size_t) i];

        if (v->waiting.pending && v->waiting.loop == Loop::busy
            && std::find (busy, busy + busyCount, v) == busy + busyCount)
            busy[busyCount++] = v;
    }

    for (int start = 0; start < busyCount; start += qm7lanes::lanes)
    {
        const int group = std::min (qm7lanes::lanes, busyCount - start);
#if LUMETRA_WIDE_PATHS
        if (lumetra::vectorPaths::avx512())
        {
            renderBusyInLanes (busy + start, group);
            continue;
        }
#endif
        qm7voice::renderBusyTogether (busy + start, group);
    }
}

#if LUMETRA_WIDE_PATHS
void Qm7SettledBatch::renderBusyInLanes (qm7voice* const* busy, int group) noexcept
{
    // the fewest busy voices rendered in lanes
    constexpr int busyLanesFrom = 4;

    // A lane costs the same whether its register holds one voice or eight; below
    // four voices the voices' own loops take less time.
    if (group < busyLanesFrom)
    {
        for (int i = 0; i < group; ++i)
            busy[i]->renderWaitingChunkNow();

        return;
    }

    qm7lanes::Block blocks[qm7lanes::lanes] {};
    const int n = busy[0]->waiting.length;
    int members = 0;

    for (int i = 0; i < group; ++i)
    {
        // a block of another length, or a voice on other tables, renders alone
        if (busy[i]->waiting.length != n || &busy[i]->tables != &busy[0]->tables)
        {
            busy[i]->renderWaitingChunkNow();
            continue;
        }

        blocks[members++] = busy[i]->laneBlock();
    }

    qm7lanes::renderAvx512 (blocks, members, n);

    for (int i = 0; i < group; ++i)
    {
        if (busy[i]->waiting.pending)
        {
            busy[i]->waiting.pending = false;
            busy[i]->endBlock();
        }
    }
}
#endif

bool Qm7SettledBatch::holds (const qm7voice* voice) const noexcept
{
    for (int i = 0; i < count; ++i)
        if (voices[(size_t) i] == voice)
            return true;

    return false;
}

void Qm7SettledBatch::render() noexcept
{
    renderBusy();

    const auto settledVoice = [] (qm7voice& v) noexcept
    {
        auto& w = v.waiting;
        return SettledVoice { v.state.lfo, v.state.osc[0], v.state.osc[1], w.chunk, v.tables.sineHalf };
    };

#if LUMETRA_WIDE_PATHS
    // The quiet LFOs (no noise, fade-in held) of two or more chunks of one length
    // run eight voices to a register, beside the operators of a pair of them,
    // whose loops then leave the LFOs out: in a settled chunk nothing the LFO
    // makes reaches the operators. A group large enough runs its operators in
    // lanes too, with its LFOs beside them.
    // The lanes' chain costs the same for one voice as for eight; from five voices
    // on it is shorter than the pairs' loops (at four they take the same time).
    constexpr int operatorLanesFrom = 5;
    QuietLfos quiet[2];
    int groups = 0;

    if (wideRegisters())
    {
        for (int i = 0; i < count && groups < 2; ++i)
        {
            auto& first = voices[(size_t) i]->waiting;

            if (! first.pending || first.loop != Loop::quiet)
                continue;

            auto& group = quiet[groups];
            group.length = first.length;
            const double* const sine = voices[(size_t) i]->tables.sineHalf;
            bool sharedSine = true;
            qm7voice* members[quietLanes];

            // a voice with a second entry is taken once: its loop changes here
            for (int j = i; j < count && group.count < quietLanes; ++j)
            {
                auto& w = voices[(size_t) j]->waiting;

                if (w.pending && w.loop == Loop::quiet && w.length == group.length)
                {
                    auto& v = *voices[(size_t) j];
                    w.loop = Loop::quietApart;
                    group.lfos[group.count] = &v.state.lfo;
                    group.waves[group.count] = w.chunk.lfoWave;
                    group.voices[group.count++] = LaneVoice { &v.state.osc[0], &v.state.osc[1], &w.chunk };
                    members[group.count - 1] = &v;
                    sharedSine = sharedSine && v.tables.sineHalf == sine;
                }
            }

            if (group.count >= operatorLanesFrom && sharedSine)
            {
                // the whole group in lanes: its chunks are done here
                group.sine = sine;
                renderQuietLanesWide (group);

                for (int m = 0; m < group.count; ++m)
                    members[m]->waiting.pending = false;

                group.count = 0;
                group.stepped = false;
            }
            else if (group.count > 1)
            {
                ++groups;
            }
            else // alone, its own loop steps it
            {
                first.loop = Loop::quiet;
                group.count = 0;
            }
        }
    }
#endif

    for (int i = 0; i < count; ++i)
    {
        qm7voice& a = *voices[(size_t) i];

        if (! a.waiting.pending)
            continue; // rendered when a message reached it, or a second entry

        // At the plain level four voices waiting on the same loop and length take one loop.
        if (const SettledFour four = settledFour (a.waiting.loop); four != nullptr)
        {
            qm7voice* members[4] = { &a };
            int found = 1;

            for (int j = i + 1; j < count && found < 4; ++j)
            {
                auto& w = voices[(size_t) j]->waiting;

                if (std::find (members, members + found, voices[(size_t) j]) == members + found && w.pending
                    && w.loop == a.waiting.loop && w.length == a.waiting.length)
                    members[found++] = voices[(size_t) j];
            }

            if (found == 4)
            {
                const SettledVoice group[4] = { settledVoice (*members[0]), settledVoice (*members[1]),
                                                settledVoice (*members[2]), settledVoice (*members[3]) };

                for (auto* m : members)
                    m->waiting.pending = false;

                four (group, a.waiting.length);
                continue;
            }
        }

        // The next voice still waiting on the same loop and length, if any.
        qm7voice* b = nullptr;

        for (int j = i + 1; j < count && b == nullptr; ++j)
        {
            auto& w = voices[(size_t) j]->waiting;

            if (voices[(size_t) j] != &a && w.pending && w.loop == a.waiting.loop && w.length == a.waiting.length)
                b = voices[(size_t) j];
        }

        if (b == nullptr)
        {
            a.renderWaitingChunkNow();
            continue;
        }

        a.waiting.pending = false;
        b->waiting.pending = false;

#if LUMETRA_WIDE_PATHS
        if (a.waiting.loop == Loop::quietApart)
        {
            QuietLfos* beside = nullptr;

            for (int g = 0; g < groups && beside == nullptr; ++g)
                if (! quiet[g].stepped && quiet[g].length == a.waiting.length)
                    beside = &quiet[g];

            if (beside != nullptr)
            {
                renderQuietPairBesideLfosWide (settledVoice (a), settledVoice (*b), a.waiting.length, *beside);
                continue;
            }
        }
#endif

        settledPair (a.waiting.loop) (settledVoice (a), settledVoice (*b), a.waiting.length);
    }

#if LUMETRA_WIDE_PATHS
    for (int g = 0; g < groups; ++g) // every group has a pair, so this is a safeguard
        if (! quiet[g].stepped)
            stepQuietLfosWide (quiet[g]);
#endif
}
