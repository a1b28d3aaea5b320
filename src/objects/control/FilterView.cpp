/*
 * Routes each of four inlets to its own PostedNumber, leaving the drawing to the view; it has no
 * outlets and sends nothing on.
 */
#include "objects/control/FilterView.h"

#include <algorithm>
#include <cmath>

FilterView::FilterView (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("filterview");
    setDescription ("ui object for visualising filters");
    setCategories ("UI");
    addInlet ("cutoff inlet", CONTYPE_FLOAT);
    addInlet ("resonance inlet", CONTYPE_FLOAT);
    addInlet ("level inlet", CONTYPE_FLOAT);
    addInlet ("filter display type inlet", CONTYPE_FLOAT);
    initAttribute ("display", "0");
}

void FilterView::floatvalue (int inlet, const float* value)
{
    switch (inlet)
    {
        case 0: cutoff.post (*value); break;
        case 1: resonance.post (*value); break;
        case 2: level.post (*value); break;
        case 3: display.post (*value); break;
        // An index outside 0 to 3 stores nothing and only asks an existing view to refresh.
        default:
            if (getView() != nullptr)
                getView()->requestRefresh();
            break;
    }
}
