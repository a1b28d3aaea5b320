#pragma once

#include "engine/SimpleObject.h"
#include "objects/control/PostedNumber.h"

/** "imageui": shows the image its "image" attribute names and sends a bang
    when clicked or when a number or a bang arrives. */
class ImageView final : public SimpleObject
{
public:
    ImageView (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override;
    void floatvalue (int inlet, const float* value) override;
};

/** "meter": passes its signal through and follows its peak level, which rises
    to any louder sample and otherwise is multiplied by the cooldown each
    sample; sends the level once per block. The meter type is kept only: the
    meter always follows the peak. No view. */
class SimpleMeter final : public SimpleObject
{
public:
    SimpleMeter (int argc, const std::string* argv);

    /** Audio thread; allocates nothing. */
    void render (int n) noexcept override;
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;

    /** Written by floatvalue on the sender's thread; render reads cooldown once per block. */
    float meterType = 0.0f;
    float cooldown = 0.0f;
    /** Written and read by render: audio thread. */
    float level = 0.0f;
};

/** "triangle": a filled triangle pointing up, right, down or left ("angle" 0..3),
    in the back colour while its number is 0, else in the fore colour. */
class TriangleObject final : public SimpleObject
{
public:
    TriangleObject (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override {}
    /** Any thread; the attribute write and repaint are posted to the message thread. */
    void floatvalue (int inlet, const float* value) override;

    /** Written by floatvalue on the sender's thread; the view reads the posted
        "number" attribute instead. */
    float value = 0.0f;

private:
    PostedNumber number { *this, "number" };
};
