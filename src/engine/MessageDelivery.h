#pragma once

class SimpleOutlet;

/** Hands value, by the pointer given, to the target of outlet under the nesting
    limit of MessageDepthGuard; dropped when the outlet has no target. The hop
    SimpleObject::sendFloat makes, for senders that pass on a number they hold
    rather than a copy. Any thread. */
void deliverFloat (const SimpleOutlet& outlet, const float* value);
