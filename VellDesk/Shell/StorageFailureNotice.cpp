#include "Shell/StorageFailureNotice.h"

#include "Platform/FreedesktopNotifier.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>

namespace vell {

namespace {

struct StorageFailureNoticeTr {
    Q_DECLARE_TR_FUNCTIONS(StorageFailureNotice)
};

} // namespace

StorageFailureNotice::StorageFailureNotice(Show show, QObject* parent)
    : QObject(parent)
    , m_show(std::move(show))
{
    connect(&StorageFailures::shared(), &StorageFailures::saveFailed, this, &StorageFailureNotice::tell);
}

QString StorageFailureNotice::title()
{
    return StorageFailureNoticeTr::tr("VellDesk cannot save your data");
}

QString StorageFailureNotice::sentence(StorageFailures::Data data, const QString& folder)
{
    // The folder as the user knows it: the home folder as "~".
    QString shown = QDir::toNativeSeparators(folder);
    const QString home = QDir::homePath();
    if (home != QLatin1String("/") && (shown == home || shown.startsWith(home + QLatin1Char('/'))))
        shown = QLatin1Char('~') + shown.mid(home.size());
    switch (data) {
    case StorageFailures::Data::signIn:
        return StorageFailureNoticeTr::tr(
            "Your sign-in cannot be saved in %1, so you will be signed out when VellDesk quits. Check that the "
            "folder can be written.")
            .arg(shown);
    case StorageFailures::Data::settings:
        return StorageFailureNoticeTr::tr(
            "Settings cannot be saved in %1: changes last until VellDesk quits. Check that the folder can be written.")
            .arg(shown);
    case StorageFailures::Data::dictations:
        break;
    }
    return StorageFailureNoticeTr::tr(
        "Dictations cannot be saved in %1: they are kept only until VellDesk quits. Check that the folder can be "
        "written.")
        .arg(shown);
}

void StorageFailureNotice::tell(StorageFailures::Data data, const QString& folder)
{
    const QString body = sentence(data, folder);
    if (m_show) {
        m_show(title(), body);
        return;
    }
    if (FreedesktopNotifier().notify(title(), body))
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, title(), body, QMessageBox::Ok, m_window);
    box->setObjectName(QStringLiteral("mac-storage-failure-alert"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

} // namespace vell
