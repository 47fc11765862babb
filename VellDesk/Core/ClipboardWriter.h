#pragma once

#include <QString>

namespace vell {

// Puts plain text on the clipboard; tests keep it instead.
class ClipboardWriter {
public:
    virtual ~ClipboardWriter() = default;
    virtual void setText(const QString& text) = 0;
};

} // namespace vell
