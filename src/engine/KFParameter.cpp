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

void KFParameter::setValue (float x)
{
    if (! std::isfinite (x))
        return;

    const float candidate = clamp (x);

    if (candidate == value.load())
        return;

    storeAndPush (candidate);
}

void KFParameter::storeAndPush (float candidate)
{
    const float stored = isWholeNumberType (type) ? std::trunc (candidate) : candidate;
    value.store (stored);

    // A fed object may rebind while it runs, so the lists are re-read at every step.
    // Each object gets the value this call stored, whatever another thread stores meanwhile.
    for (size_t k = 0; k < parents.size() && k < parentInlets.size(); ++k)
    {
        if (auto* object = parents[k])
        {
            const float v = stored;
            object->floatvalue (parentInlets[k], &v);
        }
    }
}

void KFParameter::setValueNotifyingHost (float x)
{
    setValue (x);

    if (attachment != nullptr)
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

    storeAndPush (target);
}

void KFParameter::addParent (SimpleObject* object, int inlet)
{
    parents.push_back (object);
    parentInlets.push_back (inlet);
}
