/*
 * Declares the spectrum view together with its cached settings, precomputed circle points and
 * stored history.
 */
#pragma once

#include "objects/signal/SimpleFFT.h"
#include "views/KestroUIViewBase.h"

#include <array>
#include <atomic>

/** The view of "simpleFFT": bars (0), rings (1) or a circular history (2). */
class simpleFFTUI final : public KestroUIViewBase
{
public:
    explicit simpleFFTUI (simpleFFT* object);

    void refreshAttributes() override;
    void drawRect (CRect) override;

    simpleFFT* fft;
    float xMargin = 2.0f;
    int drawStyle = 0;
    float scanTime = 0.01f;
    int historyRow = 0;
    int rows = 0;
    float amplitude = 1.0f;
    /* Both arrays are indexed by row, then by partial; the entries in use are those below rows and
       count. */
    std::array<std::array<CPoint, 100>, 100> grid {};
    std::array<std::array<float, 100>, 100> intensity {};
    float storedHeight = 0.0f, storedWidth = 0.0f;
    int count = 0;
};
