/*
 * Matches a language name to a locale and installs Qt's "qt" translation catalogue for it on the
 * application. This object keeps at most one translator installed and removes it on destruction or
 * on the next Apply.
 */
#include "platform/qt/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace torvo
{

QtTranslations::QtTranslations() = default;

QtTranslations::~QtTranslations()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

QString QtTranslations::Folder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QLocale QtTranslations::LocaleOfLanguage(const QString& name)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return QLocale::c();
    const QList<QLocale> all =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale& locale : all) {
        // The C locale names no real language, so it is skipped.
        if (locale.language() == QLocale::C)
            continue;
        if (locale.nativeLanguageName().compare(wanted, Qt::CaseInsensitive) == 0 ||
            QLocale::languageToString(locale.language()).compare(wanted, Qt::CaseInsensitive) == 0)
            return QLocale(locale.language());
    }
    return QLocale::c();
}

bool QtTranslations::Apply(const QString& languageName)
{
    // The earlier translator goes first, so a failed Apply leaves Qt's English rather than the
    // last language.
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    const QLocale locale = LocaleOfLanguage(languageName);
    // English is what Qt speaks without a translation.
    if (locale.language() == QLocale::C || locale.language() == QLocale::English)
        return false;
    auto translator = std::make_unique<QTranslator>();
    // "qt" is the catalogue that gathers every Qt module's texts.
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), Folder()) ||
        !QCoreApplication::installTranslator(translator.get()))
        return false;
    // Kept only once it is installed, so the destructor removes only an installed translator.
    m_translator = std::move(translator);
    return true;
}

} // namespace torvo
