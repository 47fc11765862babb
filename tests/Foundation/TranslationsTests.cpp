/*
 * Guards the Russian translation from two sides: the catalogue as a file and the lookups at run
 * time. For the file, readCatalogue() turns the XML into Message records and faults() lists what
 * is wrong with them; one test proves that checker on a small built-in catalogue, the next applies
 * it to a copy freshly updated by lupdate. The run-time tests ask Translations for texts and
 * plural forms directly, then switch the process-wide LanguageManager and watch Qt's own lookups
 * follow. That last test has to put the earlier language back, since the manager is shared.
 */
#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "Foundation/Text/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

using vell::LanguageManager;
using vell::SupportedLanguage;
using vell::Translations;

// One message element of a catalogue, reduced to what faults() and the comparison of names need.
struct Message {
    QString context;
    QString source;
    // The disambiguation, which is part of a text's identity: the same source in the same context
    // may stand twice with different ones.
    QString comment;
    bool hasNote = false; // a translator comment
    bool numerus = false;
    // Set for any type attribute on the translation, whatever its value, so an entry marked
    // obsolete would count as well.
    bool unfinished = false;
    QStringList translations; // one, or one per plural form
};

// Walks the XML once, from front to back. A name element sets the context for the messages after
// it, and each message is read by an inner loop up to its end tag. Broken XML ends both loops
// early, since atEnd() is also true after an error; the test is then marked as failed, but the
// messages read so far are still returned.
std::vector<Message> readCatalogue(const QByteArray& xml)
{
    std::vector<Message> messages;
    QXmlStreamReader reader(xml);
    QString context;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("name")) {
            context = reader.readElementText();
        } else if (reader.name() == QLatin1String("message")) {
            Message message;
            message.context = context;
            message.numerus = reader.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
            // readElementText() leaves the reader on the end tag of the child, so the condition
            // has to compare the name and not stop at just any end tag. atEnd() keeps a truncated
            // file from looping for ever.
            while (!(reader.isEndElement() && reader.name() == QLatin1String("message")) && !reader.atEnd()) {
                reader.readNext();
                if (!reader.isStartElement())
                    continue;
                if (reader.name() == QLatin1String("source")) {
                    message.source = reader.readElementText();
                } else if (reader.name() == QLatin1String("comment")) {
                    message.comment = reader.readElementText();
                } else if (reader.name() == QLatin1String("extracomment")) {
                    message.hasNote = !reader.readElementText().trimmed().isEmpty();
                } else if (reader.name() == QLatin1String("translation")) {
                    // Read before the text: readElementText() moves the reader on to the end tag,
                    // where the attributes are gone.
                    const auto type = reader.attributes().value(QLatin1String("type"));
                    message.unfinished = !type.isEmpty();
                    // A plural translation holds numerusform children, and readElementText()
                    // raises an error on child elements by default. It is left alone here so that
                    // the loop steps into it and collects the forms one by one.
                    if (!message.numerus)
                        message.translations.append(reader.readElementText());
                } else if (reader.name() == QLatin1String("numerusform")) {
                    // Empty forms are kept too, so that the count stays right and faults() can see
                    // the gap.
                    message.translations.append(reader.readElementText());
                }
            }
            messages.push_back(message);
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return messages;
}

// The set of placeholders in a text, as a sorted list without repeats. Order and number of uses
// therefore do not matter: "Move %1 to %2" and "Перенести %2 в %1" both give %1, %2. The L flag
// does matter, as %L1 and %1 are different entries.
QStringList placeholders(const QString& text)
{
    // Takes one digit after the percent sign, so "%10" would be read as %1.
    static const QRegularExpression pattern(QStringLiteral("%L?(?:[1-9]|n)"));
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found.append(it.next().captured());
    found.sort();
    found.removeDuplicates();
    return found;
}

// What is wrong with the catalogue, one line per fault: a text with no
// Russian (or not all three plural forms), a Russian text whose
// placeholders are not those of its source, and a one-word text that tells
// the translator nothing of where it stands (neither a disambiguation nor a
// translator comment).
QStringList faults(const std::vector<Message>& messages)
{
    QStringList found;
    for (const Message& message : messages) {
        const QString name = message.context + QStringLiteral(" \"") + message.source + QLatin1Char('"');
        // Russian has three plural forms: one for 1 and 21, one for 2 to 4 and 22, one for 5 to
        // 20.
        const qsizetype forms = message.numerus ? 3 : 1;
        // Tests the count before the contents: a message with no translation at all has nothing
        // for any_of to find, but its size of 0 already differs from 1 or 3.
        if (message.unfinished || message.translations.size() != forms
            || std::any_of(message.translations.begin(), message.translations.end(),
                [](const QString& text) { return text.isEmpty(); })) {
            found.append(name + QStringLiteral(" has no Russian text"));
            // A missing text is reported once. Going on would add a placeholder fault, or the
            // one-word fault, for the same message.
            continue;
        }
        // Each plural form is compared by itself, so one form without its %n is a fault even when
        // the other two have it.
        for (const QString& translation : message.translations) {
            if (placeholders(translation) != placeholders(message.source))
                found.append(name + QStringLiteral(" has other placeholders in \"") + translation + QLatin1Char('"'));
        }
        // Independent of the placeholder check: a one-word source can be listed for both reasons.
        static const QRegularExpression space(QStringLiteral("\\s"));
        if (!message.source.contains(space) && message.comment.isEmpty() && !message.hasNote)
            found.append(name + QStringLiteral(" is one word with no note of where it stands"));
    }
    return found;
}

// Twelve messages, of which eight are faulty. "Save" passes through its translator comment,
// "Light" through its disambiguation, "Move %1 to %2" because order is free, and "%n files"
// because it has three full forms. "Open" and "Close" are also bare single words, yet are listed
// only as missing.
TEST(TranslationCatalogue, FaultsNameMissingRussianOtherPlaceholdersAndBareOneWordTexts)
{
    // The XML declaration must be the very first characters of the document, so the raw string
    // starts right after its bracket.
    const QByteArray catalogue = R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en">
<context>
    <name>Area</name>
    <message><source>Save</source><extracomment>Button of the rename sheet</extracomment><translation>Сохранить</translation></message>
    <message><source>Light</source><comment>theme</comment><translation>Светлая</translation></message>
    <message><source>Record</source><translation>Записать</translation></message>
    <message><source>Open</source><translation type="unfinished"></translation></message>
    <message><source>Close</source><translation></translation></message>
    <message><source>Delete %1?</source><translation>Удалить?</translation></message>
    <message><source>Move %1 to %2</source><translation>Перенести %2 в %1</translation></message>
    <message><source>%1 of %2</source><translation>%1 из %3</translation></message>
    <message><source>Plain</source><extracomment>A style</extracomment><translation>Просто %1</translation></message>
    <message numerus="yes"><source>%n files</source><translation>
        <numerusform>%n файл</numerusform><numerusform>%n файла</numerusform><numerusform>%n файлов</numerusform>
    </translation></message>
    <message numerus="yes"><source>%n days</source><translation>
        <numerusform>%n день</numerusform><numerusform>%n дня</numerusform>
    </translation></message>
    <message numerus="yes"><source>%n hours</source><translation>
        <numerusform>%n час</numerusform><numerusform>часа</numerusform><numerusform>%n часов</numerusform>
    </translation></message>
</context>
</TS>
)";
    // The faults are expected in the order of the messages, as the list is not sorted.
    EXPECT_EQ(faults(readCatalogue(catalogue)),
        (QStringList { QStringLiteral("Area \"Record\" is one word with no note of where it stands"),
            QStringLiteral("Area \"Open\" has no Russian text"), QStringLiteral("Area \"Close\" has no Russian text"),
            QStringLiteral("Area \"Delete %1?\" has other placeholders in \"Удалить?\""),
            QStringLiteral("Area \"%1 of %2\" has other placeholders in \"%1 из %3\""),
            QStringLiteral("Area \"Plain\" has other placeholders in \"Просто %1\""),
            QStringLiteral("Area \"%n days\" has no Russian text"),
            QStringLiteral("Area \"%n hours\" has other placeholders in \"часа\"") }));
}

// lupdate reads the sources afresh into a copy of the repository's catalogue:
// every text they ask for must be there with its Russian, and the catalogue
// must hold nothing else.
TEST(TranslationCatalogue, EveryTextOfTheSourcesHasItsRussianWithTheSamePlaceholders)
{
    const QString sourceDir = QStringLiteral(VELLDESK_SOURCE_DIR);
    const QString repositoryCatalogue = sourceDir + QStringLiteral("/translations/VellDesk_ru.ts");
    QFile original(repositoryCatalogue);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray stored = original.readAll();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fresh = dir.filePath(QStringLiteral("VellDesk_ru.ts"));
    ASSERT_TRUE(QFile::copy(repositoryCatalogue, fresh));
    // QFile::copy takes over the permissions as well, so the copy of a read-only catalogue would
    // be closed to lupdate.
    QFile::setPermissions(fresh, QFile::ReadOwner | QFile::WriteOwner);
    QProcess lupdate;
    // Errors go into the same stream as the output, so that the readAll() below shows them when
    // the run fails.
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    // -no-obsolete drops the texts the sources no longer ask for. Without it they would stay in
    // the copy, and the comparison with the repository's catalogue could not find them.
    lupdate.start(QStringLiteral(VELLDESK_LUPDATE),
        { QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-no-obsolete"),
            QStringLiteral("-no-ui-lines"), sourceDir + QStringLiteral("/VellDesk"),
            sourceDir + QStringLiteral("/VellDeskKit"), QStringLiteral("-ts"), fresh });
    // Also false when the program could not be started, so a missing lupdate fails here and not at
    // the exit code.
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAll().toStdString();

    QFile updated(fresh);
    ASSERT_TRUE(updated.open(QIODevice::ReadOnly));
    const auto current = readCatalogue(updated.readAll());
    const auto repository = readCatalogue(stored);
    // An empty catalogue has no faults, so a run that collected next to nothing would pass the
    // next check without this one.
    EXPECT_GT(current.size(), 500u);
    EXPECT_EQ(faults(current).join(QLatin1Char('\n')).toStdString(), "");

    // Identifies a text by context, source and disambiguation, as in "Area|Light|theme".
    // Translations are left out, since only the presence of a text is compared.
    const auto names = [](const std::vector<Message>& messages) {
        QStringList list;
        for (const Message& message : messages)
            list.append(message.context + QLatin1Char('|') + message.source + QLatin1Char('|') + message.comment);
        list.sort();
        return list;
    };
    // One direction is enough. A text that is new in the sources enters the copy without Russian
    // and is already caught by faults(current); only texts left behind in the repository need this
    // search.
    QStringList stale;
    const QStringList now = names(current);
    for (const QString& name : names(repository)) {
        if (!now.contains(name))
            stale.append(name);
    }
    EXPECT_EQ(stale.join(QLatin1Char('\n')).toStdString(), "")
        << "texts no source asks for; run cmake --build build --target update_translations";
}

TEST(Translations, TextsInEachLanguageWithRussiansThreePluralForms)
{
    const auto english = Translations::in(SupportedLanguage::english);
    const auto russian = Translations::in(SupportedLanguage::russian);
    EXPECT_EQ(english.translate("CompanionText", "just now"), QStringLiteral("just now"));
    EXPECT_EQ(russian.translate("CompanionText", "just now"), QStringLiteral("только что"));
    // Not in the catalogue: the source, in either language.
    EXPECT_EQ(russian.translate("CompanionText", "No such text %1"), QStringLiteral("No such text %1"));

    // The numbers sit where the rule turns. 21 and 22 follow their last digit, but 11 and 112 do
    // not: numbers ending in 11 to 14 take the third form, like 5.
    const std::pair<int, const char*> years[] = { { 1, "1 г. назад" }, { 2, "2 г. назад" }, { 5, "5 л. назад" },
        { 11, "11 л. назад" }, { 21, "21 г. назад" }, { 22, "22 г. назад" }, { 112, "112 л. назад" } };
    for (const auto& [n, text] : years) {
        EXPECT_EQ(russian.translate("CompanionText", "%n yr. ago", nullptr, n), QString::fromUtf8(text)) << n;
        // English has no catalogue, so the number is put into the source text itself and 1 gets no
        // form of its own: "1 yr. ago", "5 yr. ago".
        EXPECT_EQ(english.translate("CompanionText", "%n yr. ago", nullptr, n), QStringLiteral("%1 yr. ago").arg(n));
    }
}

// Each language's catalogues come from the one table: Russian has ours and
// Qt's, English none. A file the installation lacks is named, and the
// languages on offer stay the same.
TEST(Translations, EachLanguageFindsItsCataloguesFromTheTableAndMissingOnesAreNamed)
{
    EXPECT_TRUE(Translations::translators(SupportedLanguage::english).empty());
    const auto& russian = Translations::translators(SupportedLanguage::russian);
    ASSERT_EQ(russian.size(), 2u);
    for (const QTranslator* translator : russian)
        EXPECT_FALSE(translator->isEmpty());
    // Compares addresses, not contents: the second call has to return the very same list.
    EXPECT_EQ(&Translations::translators(SupportedLanguage::russian), &russian) << "loaded once";
    EXPECT_EQ(
        Translations::in(SupportedLanguage::russian).translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    EXPECT_EQ(Translations::missingCatalogues(), QStringList {});

    QTemporaryDir emptyQtFolder;
    ASSERT_TRUE(emptyQtFolder.isValid());
    // The folder given replaces the place of Qt's catalogue only. Ours is still found, hence one
    // missing entry and not two.
    const QStringList missing = Translations::missingCatalogues(emptyQtFolder.path());
    ASSERT_EQ(missing.size(), 1);
    EXPECT_TRUE(missing.first().contains(emptyQtFolder.filePath(QStringLiteral("qt_ru.qm"))))
        << missing.first().toStdString();
    // The message also names the package that brings the file, so whoever reads it knows what to
    // install.
    EXPECT_TRUE(missing.first().contains(QStringLiteral("qt6-translations-l10n")));
}

// The shared manager installs the Russian catalogues, ours and Qt's own, for
// Qt's lookups before it announces the change, and removes them for English.
TEST(Translations, SwitchingTheSharedLanguageChangesQtsLookupsBothWays)
{
    LanguageManager& manager = LanguageManager::shared();
    const SupportedLanguage before = manager.current();
    // Asks Qt's application-wide lookup, which depends on the installed translators, and not
    // Translations, which is told its language.
    const auto shown = [] { return QCoreApplication::translate("CompanionText", "just now"); };
    // Holds the text as it read at the moment of each signal. Had the change been announced before
    // the translators were swapped, the old language would be recorded here.
    QStringList announced;
    const auto connection
        = QObject::connect(&manager, &LanguageManager::currentChanged, [&] { announced.append(shown()); });

    // Sets a known starting point, whatever language earlier tests left behind.
    manager.setLanguage(SupportedLanguage::english);
    EXPECT_EQ(shown(), QStringLiteral("just now"));
    manager.setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(shown(), QStringLiteral("только что"));
    EXPECT_EQ(Translations::in(manager.current()).translate("CompanionText", "just now"), QStringLiteral("только что"));
    // Qt's own texts follow: a question's standard button, a text field's menu.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "Select All"), QStringLiteral("Выделить всё"));
    manager.setLanguage(SupportedLanguage::english);
    EXPECT_EQ(shown(), QStringLiteral("just now"));
    EXPECT_EQ(Translations::in(manager.current()).translate("CompanionText", "just now"), QStringLiteral("just now"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    // Only the last two entries are compared, because the first switch to English may have added
    // one, depending on the language before it.
    EXPECT_EQ(announced.mid(announced.size() - 2),
        (QStringList { QStringLiteral("только что"), QStringLiteral("just now") }));

    // The slot refers to local variables, so it has to go before they do; cutting it first also
    // keeps the restoring switch out of the record.
    QObject::disconnect(connection);
    manager.setLanguage(before);
}

} // namespace
