#pragma once

#include "Foundation/Text/SupportedLanguage.h"

#include <QString>

namespace vell {

// What signing out does, said in the one dialog that asks for it: with
// recordings not uploaded yet, that they go for good.
QString signOutMessage(int notUploadedRecordings, SupportedLanguage language);

} // namespace vell
