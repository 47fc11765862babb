/*
 * Works out which file types the inbox takes and turns them into name filters for a file picker.
 * The filters are built by walking the type list in order, so a type added there reaches the
 * picker too, provided the MIME database has patterns for it.
 */
#include "Inbox/InboxUploadPhase.h"

#include "Inbox/InboxText.h"
#include "Inbox/InboxTr.h"

#include <QMimeDatabase>
#include <QMimeType>

namespace vell {

QStringList inboxUploadContentTypes()
{
    QStringList types { QStringLiteral("application/pdf"), QStringLiteral("text/plain"), QStringLiteral("text/html"),
        QStringLiteral("text/rtf"), QStringLiteral("text/csv"), QStringLiteral("application/json"),
        QStringLiteral("audio/*"), QStringLiteral("video/*") };
    const QMimeDatabase database;
    for (const char* extension : { "md", "doc", "docx", "pptx", "xlsx", "mkv", "webm", "opus", "ogg" }) {
        const QMimeType type = database.mimeTypeForFile(
            QStringLiteral("file.") + QLatin1String(extension), QMimeDatabase::MatchExtension);
        // An extension the database doesn't know comes back as its default type and is left out.
        // One that maps to a type already listed adds no second entry.
        if (type.isValid() && !type.isDefault() && !types.contains(type.name()))
            types.push_back(type.name());
    }
    return types;
}

QStringList inboxUploadNameFilters()
{
    const QMimeDatabase database;
    QStringList patterns;
    QStringList filters;
    for (const QString& name : inboxUploadContentTypes()) {
        QStringList globs;
        QString comment;
        if (name.endsWith(QLatin1String("/*"))) {
            const QString prefix = name.left(name.size() - 1);
            for (const QMimeType& type : database.allMimeTypes()) {
                if (type.name().startsWith(prefix))
                    globs += type.globPatterns();
            }
            comment = name;
        } else {
            const QMimeType type = database.mimeTypeForName(name);
            globs = type.globPatterns();
            comment = type.comment();
        }
        globs.removeDuplicates();
        // A type without patterns would give an entry with empty brackets.
        if (globs.isEmpty())
            continue;
        patterns += globs;
        filters.push_back(comment + QStringLiteral(" (") + globs.join(u' ') + u')');
    }
    patterns.removeDuplicates();
    filters.prepend(InboxTr::tr("Supported files") + QStringLiteral(" (") + patterns.join(u' ') + u')');
    return filters;
}

} // namespace vell
