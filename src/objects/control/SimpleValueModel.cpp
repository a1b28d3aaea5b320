/*
 * Loads a number from its named attribute, emits it on a bang and writes it back to that attribute
 * when the message thread refreshes.
 */
#include "objects/control/SimpleValueModel.h"

SimpleValueModel::SimpleValueModel (int argc, const std::string* argv, const char* attribute)
    : SimpleUIBaseClass (argc, argv), valueAttribute (attribute)
{
    value.store (getFloatAttribute (valueAttribute));

    initAttribute ("realtime", "0");
    setRealtime (getFloatAttribute ("realtime") != 0.0f);
}

void SimpleValueModel::bang (int)
{
    emitValue (value);
}

void SimpleValueModel::handleAsyncUpdate()
{
    setAttribute (valueAttribute, valueText (value.load()));
    requestViewRepaint();
}
