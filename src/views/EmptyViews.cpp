/*
 * Defines two defaulted virtual destructors here, outside the class bodies.
 */
#include "views/EmptyViews.h"

KestroUIMessage::~KestroUIMessage() = default;
KestroUISplit::~KestroUISplit() = default;
