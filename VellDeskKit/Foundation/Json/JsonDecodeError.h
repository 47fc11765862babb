#pragma once

#include "Foundation/Error.h"

#include <string>

namespace vell::json {

// A reply that does not decode into the record expected of it. path() is the
// coding path of the failing value ("segments[3].start_ms"; empty for the
// document itself), reason() what was wrong with it.
class DecodeError final : public Error {
public:
    enum class Kind {
        invalidJson, // not well-formed JSON, or nested deeper than kMaxDepth
        missingKey, // a required key is absent or null
        typeMismatch, // a value of another JSON type than the field's
        invalidValue, // the right type, but a value the field refuses
    };

    DecodeError(Kind kind, std::string path, std::string reason);

    Kind kind() const { return m_kind; }
    const std::string& path() const { return m_path; }
    const std::string& reason() const { return m_reason; }

    // "path: reason", or the reason alone at the document's root.
    std::string message() const;

    QString localizedDescription() const override;
    QString typeName() const override;
    int code() const override { return static_cast<int>(m_kind); }

private:
    Kind m_kind;
    std::string m_path;
    std::string m_reason;
};

} // namespace vell::json
