#pragma once

namespace test
{

/** Makes X protocol errors print a line instead of ending the test process.
    Call once from main, before any window exists. */
void installXErrorHandler();

} // namespace test
