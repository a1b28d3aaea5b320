// Linked into the test executables that build views without an editor: each
// object's getUI then makes its view from the registry, as on the face.
#include "views/ViewRegistry.h"

namespace
{
const bool viewRegistryInstalled = []
{
    lumetra::installViewRegistry();
    return true;
}();
} // namespace
