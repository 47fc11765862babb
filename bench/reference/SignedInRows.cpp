// The reference of the signed-in start: a bare Qt widgets program that shows
// one 1200x800 window holding a QListView and makes the requests the
// application makes before the inbox's first rows, in the same order: the
// current user, then the inbox's first page and the library's refresh (its
// recordings, its trashed recordings and its folders) together; once all
// have been answered it shows the inbox rows' titles and labels, as plain
// lines. The service's address and the access token come from the same
// variables the application reads (VELL_API_BASE_URL, VELLDESK_ACCESS_TOKEN).
// It decodes with QJsonDocument: a reference, not a client.
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringListModel>
#include <QUrl>
#include <functional>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QListView view;
    QStringListModel rows;
    view.setModel(&rows);
    view.setWindowTitle(QStringLiteral("Signed-in rows"));
    view.resize(1200, 800);
    view.show();

    const QString base = qEnvironmentVariable("VELL_API_BASE_URL");
    const QByteArray bearer = "Bearer " + qEnvironmentVariable("VELLDESK_ACCESS_TOKEN").toUtf8();
    QNetworkAccessManager network;
    const auto get = [&](const QString& pathAndQuery, std::function<void(const QByteArray&)> done) {
        QNetworkRequest request(QUrl(base + pathAndQuery));
        request.setRawHeader("Authorization", bearer);
        QNetworkReply* reply = network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
            done(reply->readAll());
            reply->deleteLater();
        });
    };

    QByteArray inbox;
    int pending = 0;
    const auto answered = [&] {
        if (--pending > 0)
            return;
        QStringList lines;
        const QJsonArray list = QJsonDocument::fromJson(inbox).object().value(QStringLiteral("rows")).toArray();
        for (const auto& row : list) {
            const QJsonObject fields = row.toObject();
            lines << fields.value(QStringLiteral("title")).toString() + QStringLiteral("  ·  ")
                    + fields.value(QStringLiteral("source_label")).toString();
        }
        rows.setStringList(lines);
    };
    get(QStringLiteral("/api/auth/me"), [&](const QByteArray&) {
        pending = 4;
        get(QStringLiteral("/api/inbox?limit=50"), [&](const QByteArray& body) {
            inbox = body;
            answered();
        });
        get(QStringLiteral("/api/recordings?skip=0&limit=100&trashed=false"), [&](const QByteArray&) { answered(); });
        get(QStringLiteral("/api/recordings?skip=0&limit=100&trashed=true"), [&](const QByteArray&) { answered(); });
        get(QStringLiteral("/api/folders"), [&](const QByteArray&) { answered(); });
    });
    return QApplication::exec();
}
