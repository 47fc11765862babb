#pragma once

#include <QCoroTask>

namespace vell {

// The history page's question to the user. Tests answer it without showing
// anything.
class DictationHistoryPresenter {
public:
    virtual ~DictationHistoryPresenter() = default;
    // "Clear All" would delete `count` dictations here and on the service.
    virtual QCoro::Task<bool> confirmClearHistory(int count) = 0;
};

} // namespace vell
