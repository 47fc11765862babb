/*
 * Builds the Brain screen and passes its three open requests on to the window's page events when
 * the request carries some; without them the screen offers neither the inbox button nor a usable
 * assistant button.
 */
#include "Brain/BrainPage.h"

#include "Brain/BrainView.h"
#include "MainWindow/MainWindowPages.h"

namespace vell {

QWidget* makeBrainPage(const SectionPageRequest& request, QWidget* parent)
{
    auto* page = new BrainView(request.client, parent);
    if (MainWindowPageEvents* events = request.pageEvents) {
        QObject::connect(page, &BrainView::openSourceRequested, events, &MainWindowPageEvents::openSourceRequested);
        QObject::connect(page, &BrainView::openInboxRequested, events, &MainWindowPageEvents::openInboxRequested);
        QObject::connect(page, &BrainView::openVellRequested, events, &MainWindowPageEvents::openVellRequested);
    }
    return page;
}

} // namespace vell
