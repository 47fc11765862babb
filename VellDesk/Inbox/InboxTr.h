#pragma once

#include <QCoreApplication>

namespace vell {

// The catalogue's context "Inbox", which several sources here share:
// InboxTr::tr("...") looks the text up under "Inbox" in the interface
// language's installed translator.
struct InboxTr {
    Q_DECLARE_TR_FUNCTIONS(Inbox)
};

} // namespace vell
