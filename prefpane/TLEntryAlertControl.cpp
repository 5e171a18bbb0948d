/*
 * Binds an alert check box and a minutes spin box to an entry's alert flag and delay, kept in
 * seconds. showParameters reads the stored delay and remembers it with its rounded minutes;
 * writeParameters compares the box with that remembered value to decide whether to keep the stored
 * seconds or write new ones, so showParameters must be called first for each entry.
 */
#include "TLEntryAlertControl.h"

#include "TLPaneBundle.h"
#include "foundation/OSKValueReader.h"
#include "foundation/TLScheduleKeys.h"

#include <QCheckBox>
#include <QSpinBox>

#include <algorithm>

namespace {

constexpr qint64 secondsPerMinute = 60;

} // namespace

TLEntryAlertControl::TLEntryAlertControl(QCheckBox *alertBox, QSpinBox *minutesBox, QObject *parent)
    : QObject(parent)
    , _alertBox(alertBox)
    , _minutesBox(minutesBox)
{
    _minutesBox->setRange(1, maximumMinutes);
    _minutesBox->setSuffix(TLPaneBundle::localized(QStringLiteral("minutes avant")));
    _minutesBox->setAccessibleName(
        TLPaneBundle::localized(QStringLiteral("Warn the user before the action")));
    connect(_alertBox, &QCheckBox::toggled, this, [this] { enableMinutes(); });
}

void TLEntryAlertControl::showParameters(const QVariantMap *parameters)
{
    const QVariantMap none;
    const QVariantMap &shown = parameters ? *parameters : none;
    _shownDelay = OSKValueReader::integerValue(shown.value(TLScheduleKeys::delayBeforeAlert));
    // Rounds to the nearest minute and clamps to the box's range: 90 s gives (90 + 30) / 60 = 2,
    // 20 s gives 0 and is raised to 1, and no delay shows the default 5.
    _shownMinutes = _shownDelay > 0
                        ? int(std::clamp<qint64>((_shownDelay + secondsPerMinute / 2) / secondsPerMinute, 1,
                                                 maximumMinutes))
                        : defaultMinutes;
    _minutesBox->setValue(_shownMinutes);
    _alertBox->setChecked(OSKValueReader::isNonZero(shown.value(TLScheduleKeys::alert)));
    enableMinutes();
}

void TLEntryAlertControl::writeParameters(QVariantMap &parameters) const
{
    const bool alert = _alertBox->isChecked();
    qint64 delay = _shownDelay;
    if (alert && (_minutesBox->value() != _shownMinutes || _shownDelay <= 0))
        delay = _minutesBox->value() * secondsPerMinute;
    parameters.insert(TLScheduleKeys::alert, qint64(alert ? 1 : 0));
    parameters.insert(TLScheduleKeys::delayBeforeAlert, delay);
}

void TLEntryAlertControl::enableMinutes()
{
    _minutesBox->setEnabled(_alertBox->isChecked());
}
