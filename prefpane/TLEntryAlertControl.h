#pragma once

#include <QObject>
#include <QVariantMap>

class QCheckBox;
class QSpinBox;

// The edit sheet's "Warn N minutes before" control, the same for every action: it shows an entry's
// "Alert" and "Delay before alert" and writes them back, in whole minutes on screen and seconds stored.
class TLEntryAlertControl : public QObject
{
    Q_OBJECT

public:
    // Offered when the entry asks for no warning yet.
    static constexpr int defaultMinutes = 5;
    static constexpr int maximumMinutes = 24 * 60;

    TLEntryAlertControl(QCheckBox *alertBox, QSpinBox *minutesBox, QObject *parent = nullptr);

    // From the entry's parameters; none reads as no warning.
    void showParameters(const QVariantMap *parameters);
    // Writes both keys. A delay the user left as shown keeps its stored seconds, even when they were not
    // whole minutes.
    void writeParameters(QVariantMap &parameters) const;

private:
    void enableMinutes();

    QCheckBox *_alertBox;
    QSpinBox *_minutesBox;
    qint64 _shownDelay = 0;
    int _shownMinutes = defaultMinutes;
};
