#pragma once

#include "engine/SimpleObject.h"

#include <cstdint>
#include <memory>
#include <string>

/** "message": sends its attribute "text", with the first "$1" replaced by the
    number (six decimals) or text that arrived; a bang sends the text as it is.
    Builds the message on the calling thread, so it allocates. */
class SimpleMessage final : public SimpleObject
{
public:
    SimpleMessage (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int inlet, const char* text) override;
};

/** "drawline": shows one or more values as lines. Each inlet writes its value
    into an attribute ("number", "number1", "number2", ...) and asks the view to
    repaint. The number of lines is fixed at construction. */
class SimpleDrawLineUI final : public SimpleObject
{
public:
    SimpleDrawLineUI (int argc, const std::string* argv);
    ~SimpleDrawLineUI() override;

    void render (int) override {}
    void bang (int) override {}
    /** Any thread; off the message thread the attribute write is posted there. */
    void floatvalue (int inlet, const float* value) override;

    int32_t getNumLines() const noexcept { return numLines; }

private:
    void writeLine (int line, float value);

    class PendingLines;
    std::unique_ptr<PendingLines> pending;
    int32_t numLines = 1;
};

/** "graph": shows the named array given as its first argument, and redraws
    when a notification arrives under that array's name. */
class SimpleGraph final : public SimpleObject
{
public:
    SimpleGraph (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override {}
    void floatvalue (int, const float*) override {}
    void notify (const std::string& name, void* payload) override;

    const std::string& getArrayName() const noexcept { return arrayName; }

private:
    std::string arrayName;
};
