#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Whether a preferences dictionary that a peer sent may become the preferences file: the known keys with
// their types, the schedule entries as described, and bounds on the entries, the nesting, the number of
// values and the size once written. The daemon asks before every write; the pane asks before it sends.
class TLPreferencesCheck
{
public:
    static constexpr qsizetype maximumEntries = 1000;
    // The root, the list, an entry and its parameters take four; a plug-in's parameters may nest four more.
    static constexpr int maximumDepth = 8;
    // Checked before anything is encoded, so that a refused dictionary never costs its written size.
    static constexpr qsizetype maximumValues = 100000;
    static constexpr qsizetype maximumWrittenSize = qsizetype(1024) * 1024;

    // Why the dictionary may not be written, in one line; nothing when it may.
    static std::optional<QString> refusal(const QVariantMap &preferences);

private:
    TLPreferencesCheck() = default;
    bool checkEntries(const QVariant &value);
    bool checkEntry(qsizetype index, const QVariant &value);
    // Counts the value and what it holds, refusing past the depth or the count; `depth` is the value's own.
    bool walk(const QVariant &value, int depth);
    bool refuse(QString why);

    qsizetype _values = 0;
    std::optional<QString> _refusal;
};
