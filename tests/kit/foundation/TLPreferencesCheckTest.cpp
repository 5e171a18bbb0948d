/*
 * Tests TLPreferencesCheck::refusal, which gives nullopt for acceptable preferences and otherwise
 * a French message saying why they are refused. Helpers build a typical save: top-level settings
 * plus a "Schedule Array" of entry dictionaries, each with its action parameters. Each bad case
 * changes one thing: an unknown key, a wrong value type, one entry too many, nesting past 8
 * levels, more than 100000 values, or more than 1048576 bytes once written. Refusals are matched
 * by a fragment of the message, not the whole text.
 */
#include "foundation/TLPreferencesCheck.h"

#include <QDateTime>
#include <QVariantList>
#include <gtest/gtest.h>

#include <functional>

namespace {

// One schedule entry as the writers produce it, with numeric keys held as integers, booleans or
// digit text such as "00"; the parameters default to an empty dictionary.
QVariantMap entry(const QVariantMap &parameters = {})
{
    QVariantMap made{{QStringLiteral("Is Enabled"), qint64(1)},
                     {QStringLiteral("Action Type"), QStringLiteral("com.tarnoly.plugin.Haltwise")},
                     {QStringLiteral("Action Hour"), qint64(23)},
                     {QStringLiteral("Action Minute"), QStringLiteral("00")},
                     {QStringLiteral("Active On Monday"), true},
                     {QStringLiteral("Active On Sunday"), qint64(0)},
                     {QStringLiteral("Action Parameters"), parameters}};
    return made;
}

// Top-level settings with the given entries placed under "Schedule Array".
QVariantMap saved(const QVariantList &entries)
{
    return {{QStringLiteral("Check Updates"), qint64(1)},
            {QStringLiteral("Check Updates Frequency"), qint64(2)},
            {QStringLiteral("Show In Menu Bar"), qint64(0)},
            {QStringLiteral("Enable Network Administration"), qint64(0)},
            {QStringLiteral("Prefs Version"), qint64(241)},
            {QStringLiteral("Schedule Array"), entries}};
}

// Adds or replaces one key on a default entry and saves it as the only entry, so any refusal about
// it names entry 1.
QVariantMap withEntryKey(const QString &key, const QVariant &value)
{
    QVariantMap changed = entry();
    changed.insert(key, value);
    return saved({changed});
}

// Wraps the value in depth one-element lists, for example nested(2, x) is a list holding a list
// holding x; under "Own" depth 4 is accepted and depth 5 is refused for nesting.
QVariant nested(int depth, const QVariant &inside)
{
    QVariant value = inside;
    for (int level = 0; level < depth; ++level)
        value = QVariantList{value};
    return value;
}

// Values cycle through 0 to 99, so the count alone sets how many values there are and roughly how
// large they are once written.
QVariantList integers(int count)
{
    QVariantList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(qint64(i % 100));
    return list;
}

// The save from the report: lists 300 deep, holding 500,000 integers between them.
QVariant deepIntegers()
{
    // Each of the 300 levels gets 500000 / 300 = 1666 integers by integer division, and holds the
    // next level as its last element, which makes 499800 integers in all.
    constexpr int depth = 300, total = 500000;
    QVariantList level = integers(total / depth);
    for (int i = 1; i < depth; ++i) {
        QVariantList outer = integers(total / depth);
        outer.append(QVariant(level));
        level = std::move(outer);
    }
    return level;
}

// Parameters with a number, a boolean and a list of dictionaries, which the check must accept
// inside "Action Parameters".
const QVariantMap haltwise{
    {QStringLiteral("Alert"), qint64(1)},
    {QStringLiteral("Delay before alert"), qint64(60)},
    {QStringLiteral("Needs Wake Up"), false},
    {QStringLiteral("Applications to quit"),
     QVariantList{QVariantMap{{QStringLiteral("Application name"), QStringLiteral("xterm")},
                              {QStringLiteral("Kill"), qint64(0)}}}}};

} // namespace

TEST(TLPreferencesCheck, AcceptsWhatThePaneAndTheEditorWrite)
{
    // Exactly maximumEntries entries must pass; the refusal test uses one more, so the limit is
    // inclusive.
    const QVariantList thousand(TLPreferencesCheck::maximumEntries, entry(haltwise));
    const std::vector<std::pair<const char *, QVariantMap>> good{
        {"nothing", {}},
        {"the defaults",
         {{QStringLiteral("Check Updates"), qint64(1)}, {QStringLiteral("Prefs Version"), qint64(241)}}},
        {"a save with a quit list", saved({entry(haltwise), entry()})},
        {"digits as text and a plug-in's own deep parameters",
         withEntryKey(QStringLiteral("Action Parameters"),
                      QVariantMap{{QStringLiteral("Own"), nested(4, QStringLiteral("7"))}})},
        {"the most entries", saved(thousand)},
    };
    // nullopt means accepted; the case name is printed if a refusal comes back.
    for (const auto &[name, preferences] : good)
        EXPECT_EQ(TLPreferencesCheck::refusal(preferences), std::nullopt) << name;
}

TEST(TLPreferencesCheck, RefusesUnknownKeysWrongTypesAndWhatIsTooLargeSayingWhy)
{
    // One entry past the limit; the expected text "1001 entrees, plus de 1000" means
    // maximumEntries is 1000 here.
    const QVariantList tooMany(TLPreferencesCheck::maximumEntries + 1, entry());
    // Each row holds a case name, the preferences and a fragment the refusal must contain. Entries
    // are counted from 1, so the integer placed second in the schedule is reported as "entree 2".
    const std::vector<std::tuple<const char *, QVariantMap, QString>> bad{
        {"an unknown key", {{QStringLiteral("Evil"), qint64(1)}}, QStringLiteral("cle inconnue : \"Evil\"")},
        {"a dictionary for a number",
         {{QStringLiteral("Check Updates"), QVariantMap{}}},
         QStringLiteral("\"Check Updates\" n'est ni un nombre ni un texte")},
        {"a date for a number",
         {{QStringLiteral("Prefs Version"), QDateTime::currentDateTimeUtc()}},
         QStringLiteral("\"Prefs Version\" n'est ni")},
        {"a schedule that is no list",
         {{QStringLiteral("Schedule Array"), QVariantMap{}}},
         QStringLiteral("\"Schedule Array\" n'est pas une liste")},
        {"an entry that is no dictionary", saved({entry(), qint64(3)}),
         QStringLiteral("entree 2 : pas un dictionnaire")},
        {"an unknown entry key", withEntryKey(QStringLiteral("Extra"), qint64(1)),
         QStringLiteral("entree 1 : cle inconnue : \"Extra\"")},
        {"an action type that is a number", withEntryKey(QStringLiteral("Action Type"), qint64(1)),
         QStringLiteral("\"Action Type\" n'est pas un texte")},
        {"a day as a list", withEntryKey(QStringLiteral("Active On Friday"), QVariantList{}),
         QStringLiteral("\"Active On Friday\" n'est ni")},
        {"parameters as a list", withEntryKey(QStringLiteral("Action Parameters"), QVariantList{}),
         QStringLiteral("\"Action Parameters\" n'est pas un dictionnaire")},
        {"an alert as a dictionary",
         withEntryKey(QStringLiteral("Action Parameters"),
                      QVariantMap{{QStringLiteral("Alert"), QVariantMap{}}}),
         QStringLiteral("\"Alert\" n'est ni")},
        {"too many entries", saved(tooMany), QStringLiteral("1001 entrees, plus de 1000")},
        {"parameters nested too deep",
         withEntryKey(QStringLiteral("Action Parameters"),
                      QVariantMap{{QStringLiteral("Own"), nested(5, qint64(1))}}),
         QStringLiteral("imbrication de plus de 8 niveaux")},
        {"the 300-deep list of 500,000 integers",
         withEntryKey(QStringLiteral("Action Parameters"),
                      QVariantMap{{QStringLiteral("Label"), deepIntegers()}}),
         QStringLiteral("imbrication de plus de 8 niveaux")},
        {"too many values",
         withEntryKey(QStringLiteral("Action Parameters"),
                      QVariantMap{{QStringLiteral("Own"), integers(200000)}}),
         QStringLiteral("plus de 100000 valeurs")},
        {"shallow, but larger than 1 MB once written",
         withEntryKey(QStringLiteral("Action Parameters"),
                      QVariantMap{{QStringLiteral("Own"), integers(60000)}}),
         QStringLiteral("octets une fois ecrit, plus de 1048576")},
        {"one text larger than 1 MB",
         withEntryKey(QStringLiteral("Action Type"), QString(1100000, QLatin1Char('a'))),
         QStringLiteral("octets une fois ecrit")},
    };
    // Only the depth message is expected for the 300-deep list, even though it also holds many
    // values. The 60000 integers stay under the value limit but exceed 1048576 bytes once written,
    // and so does a single text of 1100000 characters.
    for (const auto &[name, preferences, why] : bad) {
        const std::optional<QString> refusal = TLPreferencesCheck::refusal(preferences);
        ASSERT_TRUE(refusal.has_value()) << name;
        // contains is used instead of equality, so only the fragment is fixed; on failure the
        // whole refusal is printed next to the case name.
        EXPECT_TRUE(refusal->contains(why)) << name << ": " << qPrintable(*refusal);
    }
}
