#pragma once

#include <QString>

namespace vell {

// What signing out does, said in the one dialog that asks for it: with
// recordings not uploaded yet, that they go for good. In the interface language.
QString signOutMessage(int notUploadedRecordings);

} // namespace vell
