// velldesk-dev-service: the local development service. It serves the
// application on 127.0.0.1 at a port chosen at start, prints the address and
// the seeded account, and prints every sign-in link it would have e-mailed.
//
//   velldesk-dev-service [--address-file FILE]
//
// With --address-file the base address is written to FILE (0600) once the
// service listens, so a script can wait for it.
#include "support/DevService.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString addressFile;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--address-file") && i + 1 < arguments.size()) {
            addressFile = arguments[++i];
        } else {
            std::fprintf(stderr, "usage: velldesk-dev-service [--address-file FILE]\n");
            return 2;
        }
    }

    vell::test::DevService service;
    const QString address = service.baseUrl().toString();
    QObject::connect(&service, &vell::test::DevService::signInLinkIssued, [](const QString& email, const QUrl& link) {
        std::printf("velldesk-dev-service: sign-in link for %s: %s\n", qPrintable(email),
            link.toString(QUrl::FullyEncoded).toUtf8().constData());
        std::fflush(stdout);
    });

    const auto account = service.seededAccount();
    std::printf("velldesk-dev-service: listening on %s\n"
                "velldesk-dev-service: sign in as %s with the password %s\n",
        qPrintable(address), qPrintable(account.email), qPrintable(account.password));
    std::fflush(stdout);

    if (!addressFile.isEmpty()) {
        QSaveFile file(addressFile);
        if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || file.write(address.toUtf8() + '\n') < 0 || !file.commit()) {
            std::fprintf(stderr, "velldesk-dev-service: cannot write %s\n", qPrintable(addressFile));
            return 1;
        }
    }
    return QCoreApplication::exec();
}
