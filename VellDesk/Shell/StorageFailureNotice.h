#pragma once

#include "Foundation/StorageFailures.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace vell {

// Tells the user, once per folder and run, what VellDesk cannot save and
// where, and once per file that did not read where it was kept: a desktop
// notification where a notification server answers, else a message box over
// the main window that does not block it.
class StorageFailureNotice final : public QObject {
    Q_OBJECT
public:
    // Shows title and body one way or the other; the default notifies
    // through the desktop and falls back to the message box.
    using Show = std::function<void(const QString& title, const QString& body)>;

    explicit StorageFailureNotice(Show show = {}, QObject* parent = nullptr);

    void setWindow(QWidget* window) { m_window = window; }

    static QString title();
    static QString sentence(StorageFailures::Data data, const QString& folder);
    static QString setAsideTitle();
    static QString setAsideSentence(StorageFailures::Data data, const QString& keptAs);

private:
    void tell(StorageFailures::Data data, const QString& folder);
    void show(const QString& title, const QString& body);

    Show m_show;
    QPointer<QWidget> m_window;
};

} // namespace vell
