/*
 * Provides the shared setup of the processor tests: a private HOME folder, a small patch, and an
 * object in that patch that logs notifications. makeProcessor registers the recorder type and
 * builds a processor from patch lines; received and clearReceived then find the recorder through
 * the controller's object list. The log has a fixed room, so recording does not allocate during a
 * block.
 */
#include "ProcessorTestSupport.h"

#include "engine/SimpleFactory.h"
#include "engine/SimpleObject.h"

#include <cstdlib>
#include <cstring>

namespace test
{

ScopedSettingsHome::ScopedSettingsHome()
{
    // Copied at once, because setenv may invalidate the pointer. An empty HOME counts as unset,
    // and the destructor then removes the variable.
    if (const char* h = std::getenv ("HOME"))
        previous = h;

    const auto base = previous.empty() ? juce::File::getSpecialLocation (juce::File::tempDirectory) : juce::File (previous);
    // ctest runs test cases as parallel processes under one HOME: every folder is unique.
    home = base.getChildFile ("settings-home-" + juce::Uuid().toString());
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

ScopedSettingsHome::~ScopedSettingsHome()
{
    if (previous.empty())
        unsetenv ("HOME");
    else
        setenv ("HOME", previous.c_str(), 1);

    home.deleteRecursively();
}

class NotificationRecorder final : public SimpleObject
{
public:
    NotificationRecorder (int argc, const std::string* argv) : SimpleObject (argc, argv)
    {
        setTypeName ("testrecorder");
        setNotificationFlagText ("tempo,allnotesoff,midiin,midicc,midipb,midipp,midicp,togglemidicc,midiccclear,patchsaved");
        log.reserve (256);
    }

    void render (int) override {}
    void floatvalue (int, const float*) override {}

    void notify (const std::string& name, void* payload) override
    {
        // Entries beyond the reserved room are dropped, since growing the vector would allocate.
        // Clearing the log keeps its capacity.
        if (log.size() == log.capacity())
            return;

        Notification n;
        // The array starts zeroed and at most 15 characters are copied, so the name stays
        // terminated.
        std::strncpy (n.name, name.c_str(), sizeof (n.name) - 1);
        // The payload has no type of its own, so the name decides how it is read. A further float
        // notification must be added here, or its payload would be copied as four integers.
        const bool isFloat = name == "tempo" || name == "allnotesoff" || name == "togglemidicc" || name == "midiccclear";

        if (payload != nullptr && isFloat)
            n.number = *static_cast<const float*> (payload);
        else if (payload != nullptr)
            std::memcpy (n.values, payload, (name == "midicp" ? 3 : 4) * sizeof (int));

        log.push_back (n);
    }

    std::vector<Notification> log;
};

void registerRecorder()
{
    // A local static is initialised once, so repeated calls do not add the type again.
    static const bool done = []
    {
        SimpleFactory::Instance().add<NotificationRecorder> ("testrecorder");
        return true;
    }();
    (void) done;
}

std::vector<NotificationRecorder*> recordersIn (SimpleObjectController& controller)
{
    std::vector<NotificationRecorder*> found;

    for (auto* o : controller.getObjects())
        if (auto* r = dynamic_cast<NotificationRecorder*> (o))
            found.push_back (r);

    return found;
}

std::vector<Notification> received (SimpleObjectController& controller)
{
    auto recorders = recordersIn (controller);
    // Returns a copy of the first recorder's log. The result is also empty when the patch has no
    // recorder, so an empty list alone does not prove that nothing was sent.
    return recorders.empty() ? std::vector<Notification> {} : recorders.front()->log;
}

void clearReceived (SimpleObjectController& controller)
{
    for (auto* r : recordersIn (controller))
        r->log.clear();
}

// The ">" lines refer to the "+" objects by position from 0, so inserting one shifts the later
// numbers. For example, "> 2 0 4 0" joins "osc~" to the first inlet of "*~".
std::vector<std::string> fixturePatch()
{
    return {
        "- op1ratio 1 1 10 1 O1 Ratio",
        "- op2level 0 -1 1 0 O2 Level",
        "- lfosync 0.5 0 1 5 LFO Sync Rate",
        "- macro1 2 0 100 6 Macro: FX",
        "- reverbmix 0.3 0 1 0 Reverb Mix",
        "- kbdmode 0 0 3 1 Kbd Mode",
        "- hidden 0 0 1 2 O1 Hidden",
        "- follower 0 0 1 3 O1 Follower",
        "- internalfloat 0 0 1 4 O1 Internal",
        "- spare 0 0 1 7 unused",
        "- op1ratio 0 0 1 0 O1 Again",
        "l l_fxlfo 0 0 1 0",
        "& colour blue",
        "+ name=\"midiin\",",
        "+ name=\"mtof\",",
        "+ name=\"osc~\",",
        "+ arg1=\"127\", name=\"/\",",
        "+ name=\"*~\",",
        "+ name=\"dac~\",",
        "+ name=\"testrecorder\",",
        "> 0 0 1 0",
        "> 1 0 2 0",
        "> 0 1 3 0",
        "> 3 0 4 1",
        "> 2 0 4 0",
        "> 4 0 5 0",
    };
}

std::unique_ptr<KestroTestAudioProcessor> makeProcessor (std::vector<std::string> lines, bool standalone,
                                                         KestroTestAudioProcessor::PatchManagerFactory factory)
{
    // Must come before the processor is built, because the fixture patch names "testrecorder".
    registerRecorder();
    KestroTestAudioProcessor::Options options;
    options.patchLines = std::move (lines);
    options.standalone = standalone;
    options.makePatchManager = std::move (factory);
    return std::make_unique<KestroTestAudioProcessor> (std::move (options));
}

} // namespace test
