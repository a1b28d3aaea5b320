#pragma once

#include "engine/SimpleAsyncRequest.h"
#include "engine/SimpleObject.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>

/** Base of "changeuiheight" and "changeuiwidth": sets one side of the canvas
    ("canvas_ui_height" or "canvas_ui_width") and resizes the open editor so that
    its scale stays as it was.

    Any thread may send the value: it is kept in an atomic and the header and the
    editor are changed on the message thread (at once when sent there), because
    only that thread may touch the editor's window. */
class SimpleChangeUISize : public SimpleObject
{
public:
    SimpleChangeUISize (int argc, const std::string* argv, const char* name, const char* inletDescription,
                        const char* changedKey, const char* otherKey, bool changesHeight);
    ~SimpleChangeUISize() override;

    void render (int) override {}
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;

private:
    void applyPending();

    const char* changedKey;
    const char* otherKey;
    bool changesHeight;
    std::atomic<float> pendingValue { 0.0f };
    std::unique_ptr<SimpleAsyncRequest> apply;
};

/** "changeuiheight": the canvas height. */
class SimpleChangeUIHeight final : public SimpleChangeUISize
{
public:
    SimpleChangeUIHeight (int argc, const std::string* argv);
};

/** "changeuiwidth": the canvas width. */
class SimpleChangeUIWidth final : public SimpleChangeUISize
{
public:
    SimpleChangeUIWidth (int argc, const std::string* argv);
};

/** "changeuiimage": names another canvas background image ("canvas_image") and
    asks the open editor to repaint. A name sent off the message thread is
    copied into a fixed buffer and stored on the message thread. */
class SimpleChangeUIImage final : public SimpleObject
{
public:
    SimpleChangeUIImage (int argc, const std::string* argv);
    ~SimpleChangeUIImage() override;

    void render (int) override {}
    void bang (int) override {}
    void floatvalue (int, const float*) override {}
    void stringvalue (int inlet, const char* text) override;

private:
    void storeName (const std::string& name);
    void applyPending();

    std::array<char, 256> pendingName {};
    std::atomic<bool> nameBusy { false };
    std::unique_ptr<SimpleAsyncRequest> apply;
};
