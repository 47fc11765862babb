#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

namespace vell {

// The environment variables and launch arguments the shell reads, taken once
// at start (tests build their own).
class ProcessEnvironment final {
public:
    ProcessEnvironment() = default;
    // QProcessEnvironment has no move constructor (a copy shares its data).
    ProcessEnvironment(const QProcessEnvironment& variables, QStringList arguments)
        : m_variables(variables)
        , m_arguments(std::move(arguments))
    {
    }
    static ProcessEnvironment current(const QStringList& arguments);

    std::optional<QString> value(const QString& name) const;
    // A present, non-empty value; an empty one counts as absent.
    std::optional<QString> nonEmptyValue(const QString& name) const;
    // A switch counts only when its value is exactly "1".
    bool isOn(const QString& name) const { return value(name) == QStringLiteral("1"); }
    const QStringList& arguments() const { return m_arguments; }
    // Whether an argument is a hyphen followed by `key`.
    bool passesDefault(const QString& key) const;

private:
    QProcessEnvironment m_variables;
    QStringList m_arguments;
};

} // namespace vell
