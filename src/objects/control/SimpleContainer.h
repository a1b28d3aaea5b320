#pragma once

#include "engine/SimpleObject.h"
#include "engine/SimpleRenderOrder.h"

#include <vector>

class SimpleSigInletObject;
class SimpleSigOutletObject;

/** "container": holds a sub-patch. Its port children ("inlet", "inlet~",
    "outlet", "outlet~") give it numbered outer ports; a container with an
    "identifier" can be copied as a template. */
class SimpleContainer final : public SimpleObject
{
public:
    SimpleContainer (int argc, const std::string* argv);
    ~SimpleContainer() override;

    void render (int n) override;
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int inlet, const char* text) override;
    std::string getSaveString() override;
    void addChild (SimpleObject* child) override;
    void removeChild (SimpleObject* child) override;

    std::vector<SimpleObject*> outletObjects;
    std::vector<SimpleObject*> inletObjects;
    std::vector<SimpleObject*> mouseObjects;

private:
    SimpleObject* innerInlet (int inlet) const noexcept;
    bool isTemplateLine();
    void reserveInnerOrder() noexcept;

    // The sub-patch's pass runs from a kept order like the top level's; room is made
    // as children arrive (message thread, graph changes keep the audio side out).
    SimpleRenderOrder innerOrder;
    std::vector<SimpleObject*> innerRoots;
    // inletObjects and outletObjects as their signal port types (null for other
    // children), resolved as children arrive so render casts nothing per block.
    std::vector<SimpleSigInletObject*> signalInletObjects;
    std::vector<SimpleSigOutletObject*> signalOutletObjects;
};

/** "inlet": passes what reaches its container's inlet on into the sub-patch. */
class SimpleInletObject final : public SimpleObject
{
public:
    SimpleInletObject (int argc, const std::string* argv);
    void render (int) override {}
    void bang (int) override;
    void floatvalue (int, const float* value) override;
    void stringvalue (int, const char* text) override;
};

/** "outlet": sends what reaches it out of its container's outlet. */
class SimpleOutletObject final : public SimpleObject
{
public:
    SimpleOutletObject (int argc, const std::string* argv);
    void render (int) override {}
    void bang (int) override;
    void floatvalue (int, const float* value) override;
    void stringvalue (int, const char* text) override;

    SimpleOutlet* containerOutlet = nullptr;
};

/** "inlet~": copies the container's signal inlet block into the sub-patch. */
class SimpleSigInletObject final : public SimpleObject
{
public:
    SimpleSigInletObject (int argc, const std::string* argv);
    void render (int n) override;
    void bang (int) override {}
    void floatvalue (int, const float*) override {}
    void stringvalue (int, const char*) override {}

    const float* sourceBuffer = nullptr;
};

/** "outlet~": copies its input block into the container's signal outlet. */
class SimpleSigOutletObject final : public SimpleObject
{
public:
    SimpleSigOutletObject (int argc, const std::string* argv);
    void render (int n) override;
    void bang (int) override {}
    void floatvalue (int, const float*) override {}
    void stringvalue (int, const char*) override {}

    float* destinationBuffer = nullptr;
};

/** "template": sends the first sample of each block it is pulled for as a number. */
class SimpleTemplate final : public SimpleObject
{
public:
    SimpleTemplate (int argc, const std::string* argv);
    void render (int n) override;
    void bang (int) override {}
    void floatvalue (int, const float*) override {}
    void stringvalue (int, const char*) override {}
};

/** "mouseMoved": a mouse event source collected by its container. */
class SimpleMouseMoved final : public SimpleObject
{
public:
    SimpleMouseMoved (int argc, const std::string* argv);
    void render (int) override {}
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int, const char*) override {}
};
