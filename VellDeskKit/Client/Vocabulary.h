#pragma once

#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// The vocabulary sent with dictation clean-up and translation: terms
// trimmed, empty ones dropped, case-insensitive duplicates dropped, the
// first occurrence kept as written, in first-seen order.
QStringList normalizedVocabulary(const QStringList& terms);

// The normalised list for a request body, absent when it is empty.
std::optional<std::vector<std::string>> vocabularyField(const QStringList& terms);

} // namespace vell
