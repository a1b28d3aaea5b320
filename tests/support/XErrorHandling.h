#pragma once

namespace test
{

/** Makes X protocol errors print a line instead of ending the test process.
    Call once from main, before any window exists. */
void installXErrorHandler();

/** When DISPLAY names a display that refuses a connection, says so on standard
    error, so that the failures of the tests that need it have their cause next to
    them. Call once from main. */
void reportRefusedDisplay();

} // namespace test
