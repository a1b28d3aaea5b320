#pragma once

#include "engine/SimpleObject.h"

#include <cstdio>
#include <string>
#include <vector>

namespace lumetra
{

/** Prints "trace <block> <key> <payload>" for every notification under one of its
    keys: numbers with six decimals, texts as sent, "bang" for a bang or no payload,
    MIDI notifications as their integers. Attached to a controller as its
    notification tap; the block is what the session sets (-1 while constructing). */
class NotificationTracer final : public SimpleObject
{
public:
    NotificationTracer (std::vector<std::string> keys, const int& block, std::FILE* out);

    void render (int) override {}
    void floatvalue (int, const float*) override {}
    void notify (const std::string& name, void* payload) override;

private:
    std::vector<std::string> keys;
    const int& block;
    std::FILE* out;
};

} // namespace lumetra
