/*
 * Answers lookups in a captured set of environment variables and launch arguments, keeping an
 * unset variable apart from one set to an empty text.
 */
#include "Core/ProcessEnvironment.h"

namespace vell {

ProcessEnvironment ProcessEnvironment::current(const QStringList& arguments)
{
    return ProcessEnvironment(QProcessEnvironment::systemEnvironment(), arguments);
}

std::optional<QString> ProcessEnvironment::value(const QString& name) const
{
    if (!m_variables.contains(name))
        return std::nullopt;
    return m_variables.value(name);
}

std::optional<QString> ProcessEnvironment::nonEmptyValue(const QString& name) const
{
    auto found = value(name);
    if (!found || found->isEmpty())
        return std::nullopt;
    return found;
}

bool ProcessEnvironment::passesDefault(const QString& key) const
{
    const QString wanted = QLatin1Char('-') + key;
    // Starts at 1 because the first argument is by convention the program's own name. For key
    // "page" only the exact argument "-page" matches; "-page=2" does not.
    for (qsizetype i = 1; i < m_arguments.size(); ++i) {
        if (m_arguments.at(i) == wanted)
            return true;
    }
    return false;
}

} // namespace vell
