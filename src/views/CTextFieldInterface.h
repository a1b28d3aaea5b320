#pragma once

/** What a view offers a text entry: the typed text when the entry is done. */
class CTextFieldInterface
{
public:
    virtual ~CTextFieldInterface() = default;
    virtual void textFieldCallback (const char* text) = 0;
};
