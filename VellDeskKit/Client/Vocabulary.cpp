/*
 * Cleans a term list and converts it for a request body; vocabularyField() relies on
 * normalizedVocabulary() for the filtering, so both apply the same rules.
 */
#include "Client/Vocabulary.h"

#include <QSet>

namespace vell {

QStringList normalizedVocabulary(const QStringList& terms)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString& term : terms) {
        const QString trimmed = term.trimmed();
        if (trimmed.isEmpty())
            continue;
        // The lower-case key serves only the comparison: " Foo ", "foo" and "" give just "Foo".
        const QString key = trimmed.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(trimmed);
    }
    return result;
}

std::optional<std::vector<std::string>> vocabularyField(const QStringList& terms)
{
    const QStringList normalized = normalizedVocabulary(terms);
    if (normalized.isEmpty())
        return std::nullopt;
    std::vector<std::string> out;
    out.reserve(size_t(normalized.size()));
    for (const QString& term : normalized)
        out.push_back(term.toStdString());
    return out;
}

} // namespace vell
