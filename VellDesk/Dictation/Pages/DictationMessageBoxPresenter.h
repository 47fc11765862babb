#pragma once

#include "Dictation/Pages/DictationHistoryPresenter.h"

#include <QPointer>
#include <QWidget>

namespace vell {

// The history page's question as a window-modal message box, awaited
// without a nested event loop.
class DictationMessageBoxPresenter final : public DictationHistoryPresenter {
public:
    void setParentWindow(QWidget* window) { m_window = window; }
    QCoro::Task<bool> confirmClearHistory(int count) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace vell
