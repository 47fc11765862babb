#pragma once

#include "Foundation/Error.h"

#include <QString>

namespace vell {

// A failure to create, open, read or write an audio file, with the file and
// the system's reason.
class AudioFileError final : public Error {
public:
    enum class Operation { create, open, read, write };

    AudioFileError(Operation operation, QString path, QString reason, int systemError = 0)
        : m_operation(operation)
        , m_path(std::move(path))
        , m_reason(std::move(reason))
        , m_systemError(systemError)
    {
    }

    // From errno.
    static AudioFileError fromErrno(Operation operation, const QString& path, int error);

    Operation operation() const { return m_operation; }
    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }
    // errno value, 0 when the failure did not come from the system.
    int systemError() const { return m_systemError; }

    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("AudioFileError"); }
    int code() const override { return static_cast<int>(m_operation); }

private:
    Operation m_operation;
    QString m_path;
    QString m_reason;
    int m_systemError;
};

} // namespace vell
