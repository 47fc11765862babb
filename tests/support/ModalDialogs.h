#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

namespace vell::test {

// Once a visible window-modal dialog of type T is up, hands it to `act`, from
// a posted call of the ordinary event loop. Looks again on each turn of the
// loop until one shows.
template <class T> void whenShown(std::function<void(T*)> act)
{
    QTimer::singleShot(0, qApp, [act] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<T*>(widget);
            if (dialog && dialog->isVisible() && dialog->windowModality() == Qt::WindowModal) {
                act(dialog);
                return;
            }
        }
        whenShown<T>(act);
    });
}

// Turns the ordinary event loop (no nested one) until the task is done.
template <class T> std::optional<T> answered(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto body = [](QCoro::Task<T> inner, std::optional<T>* out) -> QCoro::Task<void> {
        out->emplace(co_await std::move(inner));
    };
    auto runner = body(std::move(task), &result);
    const QDeadlineTimer deadline(10000);
    while (!result && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return result;
}

} // namespace vell::test
