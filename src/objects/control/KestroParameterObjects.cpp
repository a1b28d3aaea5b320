/*
 * Two objects that tie a patch to a declared parameter: one writes it, the other passes on the
 * values it takes. Both look up the name in "arg1" in activate and keep the result through
 * setParameter, so until then, or when the lookup fails, they stay unbound. The getter also
 * registers as a parent at inlet 0, which is how the parameter's values reach its floatvalue.
 */
#include "objects/control/KestroParameterObjects.h"

#include "engine/KFParameter.h"
#include "engine/SimpleObjectController.h"
#include "engine/SimpleUtility.h"

namespace
{
/** The declared parameter named by the object's "arg1", or nullptr (logged). */
KFParameter* findDeclaredParameter (SimpleObject& object)
{
    const auto name = object.getAttribute ("arg1");

    // Without a controller the search ends as it does for an unknown name: a logged line and
    // nullptr.
    if (object.getController() != nullptr)
    {
        const auto found = object.getController()->getDeclaredByName().find (name);

        if (found != object.getController()->getDeclaredByName().end())
            return found->second.get();
    }

    object.print ("%s: no declared parameter named \"%s\"", object.getTypeName().c_str(), name.c_str());
    return nullptr;
}
} // namespace

//==============================================================================
KestroParameterSetter::KestroParameterSetter (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("parametersetter");
    setDescription ("only for setting parameter values");
    setCategories ("utility");
    addInlet ("set param value", CONTYPE_FLOAT);
}

void KestroParameterSetter::activate()
{
    setParameter (findDeclaredParameter (*this));
}

void KestroParameterSetter::floatvalue (int, const float* value)
{
    if (getParameter() != nullptr && value != nullptr)
        getParameter()->setValueNotifyingHost (*value);
}

//==============================================================================
KestroParameterGetter::KestroParameterGetter (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("parametergetter");
    setDescription ("only for GETTING parameter values");
    setCategories ("utility");
    addOutlet ("param value", CONTYPE_FLOAT);
}

KestroParameterGetter::~KestroParameterGetter()
{
    // Queued closures hold a bare this, so life is retired before the members and the base are
    // torn down.
    life.retire();
}

void KestroParameterGetter::activate()
{
    setParameter (findDeclaredParameter (*this));

    if (getParameter() != nullptr)
        getParameter()->addParent (this, 0);
}

void KestroParameterGetter::floatvalue (int, const float* value)
{
    if (value == nullptr)
        return;

    // The value is copied into the closure below, since the pointer need not outlast this call.
    if (! isMessageThread())
    {
        sendFloat (0, *value);
        return;
    }

    // The closure outputs directly rather than re-entering floatvalue: where the
    // queue is drained on the message thread too (tools, tests) it would queue again.
    queueEvent (life.guard ([this, v = *value] { sendFloat (0, v); }));
}
