/*
 * Writes JSON with sorted keys and converts whole-second dates. sortedCompact() rebuilds the value
 * through sortedCopy() before dumping it, so the order in which members were added does not show
 * in the text. WholeSecondDate checks the shape of a date before parsing it, and reports failures
 * through the JSON node or an EncodeError.
 */
#include "Backup/BackupJsonCoding.h"

#include "Foundation/Json/ServerDate.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vell {

namespace {

// Recurses through objects and arrays; array elements keep their order, since it carries meaning,
// and plain values are copied as they are.
nlohmann::ordered_json sortedCopy(const nlohmann::ordered_json& value)
{
    if (value.is_array()) {
        auto out = nlohmann::ordered_json::array();
        for (const auto& element : value)
            out.push_back(sortedCopy(element));
        return out;
    }
    if (!value.is_object())
        return value;
    // ordered_json keeps insertion order, so inserting the members in sorted order is what sorts
    // the output. The pointers refer into `value`, which outlives this list.
    std::vector<std::pair<std::string, const nlohmann::ordered_json*>> members;
    members.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it)
        members.emplace_back(it.key(), &it.value());
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto out = nlohmann::ordered_json::object();
    for (const auto& [key, member] : members)
        out.emplace(key, sortedCopy(*member));
    return out;
}

} // namespace

QByteArray BackupJsonCoding::sortedCompact(const nlohmann::ordered_json& value)
{
    return QByteArray::fromStdString(json::dump(sortedCopy(value)));
}

Timestamp BackupJsonCoding::WholeSecondDate::decode(const json::Node& node)
{
    // Checks the shape and not the calendar: month 13 matches here, and judging it is left to
    // parseServerDate().
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:Z|[+-]\d{2}:\d{2})$)"));
    const std::string_view text = node.string();
    const QString candidate = QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (form.match(candidate).hasMatch()) {
        if (const auto date = parseServerDate(text))
            return *date;
    }
    node.fail("Cannot decode date: " + std::string(text));
}

nlohmann::ordered_json BackupJsonCoding::WholeSecondDate::encode(const Timestamp& value)
{
    const auto text = formatServerDate(value);
    if (!text)
        throw json::EncodeError("date outside the years 0000 to 9999");
    return *text;
}

} // namespace vell
