#pragma once

#include "objects/control/SimpleUIBaseClass.h"

#include <memory>
#include <string>

/** "parametersetter": writes every number it receives into the declared parameter
    named by its first argument, which pushes it to every bound object and tells
    the host. Runs on the calling thread. Unbound (numbers ignored) when the name
    is not declared. */
class KestroParameterSetter final : public SimpleObject
{
public:
    KestroParameterSetter (int argc, const std::string* argv);

    void render (int) override {}
    void floatvalue (int inlet, const float* value) override;
    /** Binds to the declared parameter named by "arg1". Message thread, once. */
    void activate() override;
};

/** "parametergetter": passes on every value its parameter takes. Values set on
    the message thread go through the real-time queue and come out at the start
    of the next audio block, in order; values from any other thread come out at
    once. */
class KestroParameterGetter final : public SimpleObject
{
public:
    KestroParameterGetter (int argc, const std::string* argv);
    ~KestroParameterGetter() override;

    void render (int) override {}
    void floatvalue (int inlet, const float* value) override;
    /** Binds as the setter does and registers with the parameter. Message thread, once. */
    void activate() override;

private:
    SimpleLife life;
};
