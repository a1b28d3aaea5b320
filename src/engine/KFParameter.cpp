#include "engine/KFParameter.h"

#include "engine/SimpleObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::shared_ptr<KFParameter> KFParameter::create (const char* name, float defaultValue, float minimum, float maximum, KFParameterType type)
{
    auto p = std::make_shared<KFParameter>();
    p->name = name != nullptr ? name : "";
    p->defaultValue = defaultValue;
    p->minimum = minimum;
    p->maximum = maximum;
    p->type = type;
    p->setValue (defaultValue);
    return p;
}

KFParameter::~KFParameter() = default;

float KFParameter::clamp (float x) const noexcept
{
    return x < minimum ? minimum : std::min (x, maximum);
}

namespace
{
/** The parameter pushing into its bound objects on this thread, innermost first:
    a push may set another parameter, whose push nests inside. */
thread_local const KFParameter* feedingParameter = nullptr;

/** The parameter whose host announcement the calling thread holds back. */
thread_local const KFParameter* heldAnnouncement = nullptr;
} // namespace

KFParameter::HostAnnouncementHold::HostAnnouncementHold (const KFParameter* parameter) noexcept
    : outer (heldAnnouncement)
{
    if (parameter != nullptr)
        heldAnnouncement = parameter;
}

KFParameter::HostAnnouncementHold::~HostAnnouncementHold()
{
    heldAnnouncement = outer;
}

bool KFParameter::isHostAnnouncementHeld() const noexcept
{
    return heldAnnouncement == this;
}

bool KFParameter::isAnyHostAnnouncementHeld() noexcept
{
    return heldAnnouncement != nullptr;
}

bool KFParameter::isFeedingOnThisThread() const noexcept
{
    return feedingParameter == this;
}

void KFParameter::setValue (float x, KFParameterSender sender)
{
    if (! std::isfinite (x))
        return;

    const float candidate = clamp (x);

    if (candidate == value.load())
        return;

    // The sender holds x: it is passed by unless the parameter keeps something else.
    const float stored = storedForm (candidate);
    storeAndPush (stored, stored == x ? sender : KFParameterSender {});
}

float KFParameter::storedForm (float candidate) const noexcept
{
    return isWholeNumberType (type) ? std::trunc (candidate) : candidate;
}

void KFParameter::storeAndPush (float stored, KFParameterSender sender)
{
    value.store (stored);

    const auto* outerFeed = feedingParameter;
    feedingParameter = this;

    // A fed object may rebind while it runs, so the lists are re-read at every step.
    // Each object gets the value this call stored, whatever another thread stores meanwhile.
    for (size_t k = 0; k < parents.size() && k < parentInlets.size(); ++k)
    {
        auto* object = parents[k];

        if (object == nullptr || (object == sender.object && parentInlets[k] == sender.inlet))
            continue;

        const float v = stored;
        object->floatvalue (parentInlets[k], &v);
    }

    feedingParameter = outerFeed;
}

void KFParameter::setValueNotifyingHost (float x, KFParameterSender sender)
{
    setValue (x, sender);

    if (attachment != nullptr && heldAnnouncement != this)
        attachment->sendNormalisedValueToHost (getNormalisedValue());
}

float KFParameter::getNormalisedValue() const noexcept
{
    const float range = maximum - minimum;
    return range != 0.0f ? (value.load() - minimum) / range : 0.0f;
}

namespace
{
bool approximatelyEqual (float a, float b) noexcept
{
    if (std::isinf (a) || std::isinf (b))
        return a == b;

    const float diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min()
        || diff <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<float>::epsilon();
}
} // namespace

void KFParameter::setFromHostNormalised (float v)
{
    if (! std::isfinite (v))
        return;

    if (approximatelyEqual (v, getNormalisedValue()))
        return;

    const float target = clamp (minimum + (maximum - minimum) * v);

    if (target == value.load())
        return;

    storeAndPush (storedForm (target), {});
}

void KFParameter::addParent (SimpleObject* object, int inlet)
{
    parents.push_back (object);
    parentInlets.push_back (inlet);
}

void KFParameter::removeParent (const SimpleObject* object) noexcept
{
    for (auto& entry : parents)
        if (entry == object)
            entry = nullptr;
}

void KFParameter::removeParent (const SimpleObject* object, int inlet) noexcept
{
    for (size_t k = 0; k < parents.size() && k < parentInlets.size(); ++k)
    {
        if (parents[k] == object && parentInlets[k] == inlet)
        {
            parents[k] = nullptr;
            break;
        }
    }
}

void KFParameter::setAttachment (std::unique_ptr<KFParameterHostLink> link)
{
    attachment.reset();
    attachment = std::move (link);
}

void KFParameter::reuseAsSlot (const std::string& newName, int32_t newIndex)
{
    if (name != newName)
        name = newName;

    label.clear();
    defaultValue = 0.0f;
    minimum = 0.0f;
    maximum = 1.0f;
    type = KFParameterType_Float;
    value.store (0.0f);
    index = newIndex;
}

void KFParameter::declare (const std::string& newName, float newDefault, float newMinimum, float newMaximum,
                           KFParameterType newType)
{
    defaultValue = newDefault;
    minimum = newMinimum;
    maximum = newMaximum;
    type = newType;
    name = newName;
}
