#include "Foundation/Defaults.h"

#include <QCoreApplication>
#include <QSettings>
#include <cmath>

namespace vell {

namespace {

// A passed "(a, b, c)" is a list, as the launch-argument convention has it.
std::optional<QStringList> parseArgumentList(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QLatin1Char('(')) || !trimmed.endsWith(QLatin1Char(')')))
        return std::nullopt;
    const QString inner = trimmed.mid(1, trimmed.size() - 2).trimmed();
    QStringList items;
    if (inner.isEmpty())
        return items;
    for (QString item : inner.split(QLatin1Char(','))) {
        item = item.trimmed();
        if (item.size() >= 2 && item.startsWith(QLatin1Char('"')) && item.endsWith(QLatin1Char('"')))
            item = item.mid(1, item.size() - 2);
        items.append(item);
    }
    return items;
}

// A value read as a number: booleans are 1 and 0, text is parsed; nullopt
// when it is not a number.
std::optional<double> numberOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    bool ok = false;
    const double number
        = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

} // namespace

Defaults& Defaults::standard()
{
    static Defaults* instance = [] {
        const QStringList arguments = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
        return new Defaults(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                QStringLiteral("VellDesk"), QStringLiteral("VellDesk")),
            arguments);
    }();
    return *instance;
}

Defaults::Defaults(const QString& settingsFilePath, const QStringList& arguments)
    : Defaults(std::make_unique<QSettings>(settingsFilePath, QSettings::NativeFormat), arguments)
{
}

Defaults::Defaults(std::unique_ptr<QSettings> settings, const QStringList& arguments)
    : m_settings(std::move(settings))
    , m_arguments(argumentOverlay(arguments))
{
    m_settings->setFallbacksEnabled(false);
}

Defaults::~Defaults()
{
    m_settings->sync();
}

QVariantMap Defaults::argumentOverlay(const QStringList& arguments)
{
    QVariantMap overlay;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')) || argument.startsWith(QLatin1String("--")))
            continue;
        overlay.insert(argument.mid(1), arguments.at(i + 1));
        ++i;
    }
    return overlay;
}

QVariant Defaults::lookupLocked(const QString& key) const
{
    if (key.isEmpty())
        return {};
    if (auto it = m_arguments.constFind(key); it != m_arguments.constEnd())
        return it.value();
    if (m_settings->contains(key)) {
        const QVariant stored = m_settings->value(key);
        // The settings file writes an empty list as an invalid value.
        return stored.isValid() ? stored : QVariant(QStringList());
    }
    return m_registered.value(key);
}

QVariant Defaults::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return lookupLocked(key);
}

bool Defaults::hasStoredObject(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return !key.isEmpty() && m_settings->contains(key);
}

void Defaults::registerDefaults(const QVariantMap& values)
{
    std::lock_guard lock(m_mutex);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        m_registered.insert(it.key(), it.value());
}

bool Defaults::boolValue(const QString& key) const
{
    const QVariant found = value(key);
    if (found.typeId() == QMetaType::QString) {
        const QString lowered = found.toString().trimmed().toLower();
        if (lowered == QLatin1String("true") || lowered == QLatin1String("yes"))
            return true;
    }
    return numberOf(found).value_or(0.0) != 0.0;
}

int Defaults::intValue(const QString& key) const
{
    const double number = numberOf(value(key)).value_or(0.0);
    if (!std::isfinite(number))
        return 0;
    // Out-of-range numbers saturate instead of wrapping.
    if (number >= 2147483647.0)
        return 2147483647;
    if (number <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(number);
}

double Defaults::doubleValue(const QString& key) const
{
    return numberOf(value(key)).value_or(0.0);
}

std::optional<QString> Defaults::stringValue(const QString& key) const
{
    const QVariant found = value(key);
    if (!found.isValid())
        return std::nullopt;
    switch (found.typeId()) {
    case QMetaType::QString:
        return found.toString();
    case QMetaType::Bool:
        return found.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
        return std::nullopt;
    default:
        if (found.canConvert<QString>())
            return found.toString();
        return std::nullopt;
    }
}

std::optional<QStringList> Defaults::stringList(const QString& key) const
{
    bool passed = false;
    QVariant found;
    {
        std::lock_guard lock(m_mutex);
        passed = m_arguments.contains(key);
        found = lookupLocked(key);
    }
    if (!found.isValid())
        return std::nullopt;
    if (found.typeId() == QMetaType::QString) {
        const QString text = found.toString();
        if (passed) {
            if (auto list = parseArgumentList(text))
                return list;
        }
        // The settings file reads a stored one-element list back as its text.
        return QStringList { text };
    }
    if (found.canConvert<QStringList>())
        return found.toStringList();
    return std::nullopt;
}

void Defaults::setValue(const QString& key, const QVariant& value)
{
    if (key.isEmpty())
        return;
    if (!value.isValid()) {
        remove(key);
        return;
    }
    std::lock_guard lock(m_mutex);
    m_settings->setValue(key, value);
    m_settings->sync();
}

void Defaults::remove(const QString& key)
{
    // QSettings::remove("") would clear the whole file.
    if (key.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    m_settings->remove(key);
    m_settings->sync();
}

QStringList Defaults::storedKeys() const
{
    std::lock_guard lock(m_mutex);
    return m_settings->allKeys();
}

void Defaults::sync()
{
    std::lock_guard lock(m_mutex);
    m_settings->sync();
}

} // namespace vell
