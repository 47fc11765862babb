#pragma once

#include "Models/JSONValue.h"

#include <QIcon>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// The Brain's texts, from their English sources (written with
// QT_TRANSLATE_NOOP("Brain", ...)), in the interface language when asked
// for; "%1".. are filled with the values given, each in one pass.
QString brainText(const char* source);
QString brainText(const char* source, const QString& a);
QString brainText(const char* source, const QString& a, const QString& b);
QString brainText(const char* source, const QString& a, const QString& b, const QString& c);
// A text that counts, in its English singular and plural (each written with
// QT_TRANSLATE_N_NOOP("Brain", ...)): "%n" becomes `n`; English takes `one`
// for a count of 1 and `many` otherwise, Russian the form of its three that
// the count asks for.
QString brainCount(const char* one, const char* many, std::int64_t n);

// Every space-separated word with its first letter upper case and the rest
// lower case, whatever the interface language.
QString capitalizedWords(const QString& text);

// The reader's name of a node kind ("Person", "Material"); other kinds capitalised.
QString kindLabel(const std::string& kind);
// "person" gives "person", "project" "folder", "organization" "building.2",
// anything else "tag".
QString entityKindSymbol(const std::string& type);
// "recording" gives "recording", "item" "material", both in the interface
// language; any other kind as it comes.
QString sourceKindLabel(const std::string& kind);

// confidence × 100, halves away from zero, then "%": 0.875 gives "88%". A
// value that is not finite or does not fit shows "–%".
QString confidenceText(double confidence);
// "Correction" for the risk "high" exactly, "New fact" otherwise.
QString riskBadge(const std::string& risk);
// "About you", "Recurring topics", "Preferences", else the label capitalised.
QString blockLabelText(const std::string& blockLabel);
// "Evidence: " and the first object's non-empty "title", else its
// "source_kind:source_id"; none when no object gives either.
std::optional<QString> evidenceText(const std::optional<std::vector<JSONValue>>& evidence);

// The export button of a profile.
QString exportLabel(const std::string& profile);
// The English status of an export that produced `files` files.
QString exportResultMessage(std::int64_t files);

// The application's own icon for one of the Brain's symbol names (kinds and actions).
QIcon brainIcon(const QString& symbol);

} // namespace vell
