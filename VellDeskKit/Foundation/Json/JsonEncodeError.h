#pragma once

#include "Foundation/Error.h"

#include <string>

namespace vell::json {

// A value that cannot be written as JSON: a non-finite number, a date outside
// the years 0000 to 9999, text that is not valid UTF-8, an enumeration value
// without a raw string.
class EncodeError final : public Error {
public:
    explicit EncodeError(std::string reason);

    const std::string& reason() const { return m_reason; }

    QString localizedDescription() const override;
    QString typeName() const override;

private:
    std::string m_reason;
};

} // namespace vell::json
