#pragma once

#include "Foundation/Error.h"

#include <QString>

namespace vell {

// The dual capture could not start its system side; `reason()` is that
// side's own description.
class DualAudioCaptureError final : public Error {
public:
    enum class Kind { systemAudioUnavailable };

    explicit DualAudioCaptureError(QString reason)
        : m_reason(std::move(reason))
    {
    }

    Kind kind() const { return Kind::systemAudioUnavailable; }
    const QString& reason() const { return m_reason; }

    // The same sentence whatever the reason, in the interface language.
    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("DualAudioCaptureError"); }
    int code() const override { return 0; }

private:
    QString m_reason;
};

} // namespace vell
