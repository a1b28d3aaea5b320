/*
 * Exercises a view that writes its size to a model, reads numbers from it and passes size,
 * visibility and refresh requests on to a JUCE host. Requests made on a second thread are followed
 * by a message pump, so that whatever was queued for the host is delivered. Views without a model
 * or host must accept the same calls and do nothing.
 */
#include "MessagePump.h"
#include "ViewSnapshot.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
TEST (KestroGraphics, SetSizeWritesSixDecimalsAndResizesTheHostOnlyOnAChange)
{
    test::ViewModel model;
    test::DrawingView view (model, 20, 20);
    // A marker that a write would replace, so an equal size is seen to skip the model too.
    model.setAttribute ("size_width", "untouched");

    view.setSize ({ 20.0, 20.0 });
    EXPECT_EQ (model.getAttribute ("size_width"), "untouched");

    view.setSize ({ 33.5, 12.0 });
    EXPECT_EQ (model.getAttribute ("size_width"), "33.500000");
    EXPECT_EQ (model.getAttribute ("size_height"), "12.000000");
    EXPECT_EQ (view.host().getWidth(), 33);
    EXPECT_EQ (view.host().getHeight(), 12);
    EXPECT_EQ (view.surface().height, 12.0f); // conversions flip around the new height
}

TEST (KestroGraphics, GetFloatAttributeReadsZeroForNothing)
{
    test::ViewModel model;
    model.setAttribute ("min", "-2.5");
    KestroUIGenericView view (&model);
    EXPECT_EQ (view.getFloatAttribute ("min"), -2.5f);
    EXPECT_EQ (view.getFloatAttribute ("absent"), 0.0f);
    EXPECT_EQ (KestroUIGenericView (nullptr).getFloatAttribute ("min"), 0.0f);
}

TEST (KestroGraphics, HooksDoNothingByDefault)
{
    KestroUIGenericView view (nullptr);
    EXPECT_FALSE (view.onScrollWheel ({ 1.0, 1.0 }));
    view.requestRefresh(); // no host: nothing to do
    view.setHostVisible (false);
    view.setSize ({ 5.0, 5.0 });
    EXPECT_EQ (view.host, nullptr);
}

TEST (KestroGraphics, TheLastVisibilityWishFromAnotherThreadWins)
{
    test::ViewModel model;
    test::DrawingView view (model, 20, 20);
    view.host().setVisible (true);

    std::thread other ([&]
                       {
                           view.setHostVisible (false);
                           view.setHostVisible (true);
                           view.setHostVisible (false);
                       });
    // Joining first means that all three wishes are in before messages are delivered. The host
    // starts visible, so a lost last wish would show.
    other.join();
    test::pumpMessages();
    EXPECT_FALSE (view.host().isVisible());
}

TEST (KestroGraphics, NoRequestReachesAHostAfterTheViewIsGone)
{
    auto model = std::make_unique<test::ViewModel>();
    auto view = std::make_unique<test::DrawingView> (*model, 20, 20);

    std::thread other ([&] { view->requestRefresh(); view->setHostVisible (false); });
    other.join();
    // The view goes while its requests may still be queued. The model was declared first and
    // outlives it.
    view.reset();
    test::pumpMessages(); // must not touch the deleted host
    SUCCEED();
}
} // namespace
