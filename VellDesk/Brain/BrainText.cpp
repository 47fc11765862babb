/*
 * Turns the Brain's raw values, such as kinds, confidences, evidence and export counts, into the
 * words and figures the screen shows. Most go through the catalogue's "Brain" context at the
 * moment of the call, so a redraw after a language change picks up the new texts. Unknown kinds
 * and labels fall back to a form of the raw value instead of failing.
 */
#include "Brain/BrainText.h"

#include "Brain/BrainTr.h"
#include "Foundation/Text/Translations.h"
#include "UI/SymbolIcons.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace vell {

QString brainText(const char* source)
{
    return BrainTr::tr(source);
}

QString brainText(const char* source, const QString& a)
{
    return brainText(source).arg(a);
}

QString brainText(const char* source, const QString& a, const QString& b)
{
    // Both values go in with one call: a "%2" inside the first value stays plain text, where a
    // chained second `arg` would replace it.
    return brainText(source).arg(a, b);
}

QString brainText(const char* source, const QString& a, const QString& b, const QString& c)
{
    return brainText(source).arg(a, b, c);
}

QString brainCount(const char* one, const char* many, std::int64_t n)
{
    // Qt takes the count as an int, so n is held in its range first: -3 becomes 0 and 5000000000
    // becomes 2147483647, which is then also the number shown.
    const auto count = static_cast<int>(std::clamp<std::int64_t>(n, 0, std::numeric_limits<int>::max()));
    return BrainTr::tr(count == 1 ? one : many, nullptr, count);
}

QString capitalizedWords(const QString& text)
{
    // Lowering the whole text first leaves just the first letters to raise: "deep WORK" becomes
    // "Deep Work". Only white space starts a new word, so "voice_note" becomes "Voice_note".
    QString result = text.toLower();
    bool wordStart = true;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            // A letter outside the basic plane takes two units, and neither half has an upper case
            // of its own, so the pair is converted together. The index then moves to the last unit
            // of the replacement, and the loop's own step goes past it.
            if (c.isHighSurrogate() && i + 1 < result.size()) {
                const char32_t code = QChar::surrogateToUcs4(c, result.at(i + 1));
                const QString upper = QString::fromUcs4(&code, 1).toUpper();
                result.replace(i, 2, upper);
                i += upper.size() - 1;
            } else {
                result[i] = c.toUpper();
            }
            wordStart = false;
        }
    }
    return result;
}

QString kindLabel(const std::string& kind)
{
    // The table holds source texts that are merely marked for translation; the lookup happens on
    // each call, so the static table does not freeze a language.
    static const std::pair<const char*, const char*> kLabels[] = {
        //: Brain: kind of a node, a person (singular)
        { "person", QT_TRANSLATE_NOOP("Brain", "Person") },
        //: Brain: kind of a node, a topic (singular)
        { "topic", QT_TRANSLATE_NOOP("Brain", "Topic") },
        //: Brain: kind of a node, a project (singular)
        { "project", QT_TRANSLATE_NOOP("Brain", "Project") },
        //: Brain: kind of a node, an organisation (singular)
        { "organization", QT_TRANSLATE_NOOP("Brain", "Organization") },
        //: Brain: kind of a node, an added text or link (singular)
        { "item", QT_TRANSLATE_NOOP("Brain", "Material") },
        //: Brain: kind of a node, a recording (singular noun)
        { "recording", QT_TRANSLATE_NOOP("Brain", "Recording") },
    };
    for (const auto& [name, key] : kLabels) {
        if (kind == name)
            return brainText(key);
    }
    return capitalizedWords(QString::fromStdString(kind));
}

QString entityKindSymbol(const std::string& type)
{
    if (type == "person")
        return QStringLiteral("person");
    if (type == "project")
        return QStringLiteral("folder");
    if (type == "organization")
        return QStringLiteral("building.2");
    return QStringLiteral("tag");
}

QString sourceKindLabel(const std::string& kind)
{
    if (kind == "recording")
        //: Brain: kind of a source, in lower case inside a line (a recording)
        return BrainTr::tr("recording");
    if (kind == "item")
        //: Brain: kind of a source, in lower case inside a line (added text or a link)
        return BrainTr::tr("material");
    return QString::fromStdString(kind);
}

QString confidenceText(double confidence)
{
    // Checked before the cast, because converting a double that is infinite, not a number or
    // beyond the range of qint64 is undefined in C++.
    const double percent = std::round(confidence * 100.0);
    if (!std::isfinite(percent) || std::fabs(percent) >= 9.2e18)
        return QStringLiteral("–%");
    return QString::number(static_cast<qint64>(percent)) + QLatin1Char('%');
}

QString riskBadge(const std::string& risk)
{
    //: Brain review: badge of a suggested change that corrects a remembered fact
    return risk == "high" ? BrainTr::tr("Correction") : BrainTr::tr("New fact");
}

QString blockLabelText(const std::string& blockLabel)
{
    if (blockLabel == "human")
        return BrainTr::tr("About you");
    if (blockLabel == "topics")
        return BrainTr::tr("Recurring topics");
    if (blockLabel == "preferences")
        //: Brain: title of the memory block of the user's preferences
        return BrainTr::tr("Preferences");
    return capitalizedWords(QString::fromStdString(blockLabel));
}

std::optional<QString> evidenceText(const std::optional<std::vector<JSONValue>>& evidence)
{
    if (!evidence)
        return std::nullopt;
    const auto nonEmptyString = [](const JSONValue::Object& object, const char* key) -> std::optional<std::string> {
        const auto found = object.find(key);
        if (found == object.end())
            return std::nullopt;
        auto text = found->second.stringValue();
        if (!text || text->empty())
            return std::nullopt;
        return text;
    };
    // The first element that yields something wins, even if a later one has a title. An object
    // with only "source_kind" is passed over; one with "recording" and "42" gives "Evidence:
    // recording:42".
    for (const auto& element : *evidence) {
        const auto object = element.objectValue();
        if (!object || object->empty())
            continue;
        if (const auto title = nonEmptyString(*object, "title"))
            return BrainTr::tr("Evidence: %1").arg(QString::fromStdString(*title));
        const auto kind = nonEmptyString(*object, "source_kind");
        const auto id = nonEmptyString(*object, "source_id");
        if (kind && id)
            return BrainTr::tr("Evidence: %1").arg(QString::fromStdString(*kind + ':' + *id));
    }
    return std::nullopt;
}

QString exportLabel(const std::string& profile)
{
    if (profile == "obsidian")
        return BrainTr::tr("Export to Obsidian");
    if (profile == "mempalace")
        return BrainTr::tr("Export to MemPalace");
    if (profile == "gbrain")
        return BrainTr::tr("Export to G Brain");
    return BrainTr::tr("Export notes");
}

QString exportResultMessage(std::int64_t files)
{
    if (files <= 0)
        return untranslated("Nothing to export yet. Approved knowledge notes will appear here.");
    if (files == 1)
        return untranslated("1 Markdown file is ready.");
    return QString::number(files) + untranslated(" Markdown files are ready.");
}

QIcon brainIcon(const QString& symbol)
{
    return symbols::icon(symbol);
}

} // namespace vell
