#pragma once

#include <QString>
#include <exception>
#include <string>

namespace vell {

// Base of every error the kit raises. Errors travel as exceptions, also across
// co_await, and callers that show or report them read these accessors instead
// of what().
class Error : public std::exception {
public:
    ~Error() override = default;

    // The sentence for this error as the component describes it (English).
    virtual QString localizedDescription() const = 0;

    // Stable type name for reports and logs, e.g. "APIError".
    virtual QString typeName() const = 0;

    // Case code within the type, e.g. 2 for the third case; -1 when the type
    // has no cases.
    virtual int code() const { return -1; }

    const char* what() const noexcept override;

private:
    mutable std::string m_what;
};

// The description of any exception: an Error's own text, else what().
QString describeException(const std::exception& error);

} // namespace vell
