#pragma once

#include "Foundation/Text/SupportedLanguage.h"

#include <QString>
#include <optional>
#include <string_view>

namespace vell {

// The words a reader sees for the free-text values the service puts in a
// record's kind, source, state or status ("note", "paste", "needs_input",
// "person", "open"): the known ones in the interface language, any other one
// as a short sentence of its own ("needs_review" reads "Needs review"), never
// the value as it travels.
QString recordWord(std::string_view value);
// The words for a value the table knows; none for any other (a label the
// service wrote as a sentence of its own stays as it is).
std::optional<QString> knownRecordWord(std::string_view value);

// A value the service sent that no table knows, written as a reader would
// write it: separators become spaces, the first letter is a capital.
QString readableValue(std::string_view value);

// A date the service sent as text, in the reader's own way (its local time,
// the interface language's order and month names); the text as it came when
// it does not read as a date.
QString readableServerDate(std::string_view text, SupportedLanguage language);

} // namespace vell
