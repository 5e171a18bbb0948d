#pragma once

#include "TLConfigurator.h"
#include "foundation/OSKNotificationCenter.h"

#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class QDialog;
class QHeaderView;
class QTableView;

// A window that embeds the configurator's view as the pane will, with the gestures of a person on the
// table, and a count of the edited notifications.
class ConfiguratorHarness
{
public:
    ConfiguratorHarness();
    ~ConfiguratorHarness();

    bool isReady() const { return _configurator != nullptr; }
    TLConfigurator &configurator() { return *_configurator; }
    QWidget &window() { return _window; }
    QTableView *table() const;
    QDialog *sheet() const;
    template<typename T> T *child(const char *name) const
    {
        return _configurator->configurationView()->window()->findChild<T *>(QString::fromLatin1(name));
    }
    template<typename T> T *sheetChild(const char *name) const;
    int editedCount() const { return _edited; }

    QRect cellRect(int row, const QString &identifier) const;
    void clickCell(int row, const QString &identifier);
    void doubleClickCell(int row, const QString &identifier);
    void clickHeader(const QString &identifier);
    void clickButton(const char *name);

    // Starts `open`, which returns once the sheet is closed, and calls `interact` once the sheet shows.
    // A sheet that `interact` leaves open is cancelled, so that a failing test cannot hang.
    void whileSheetOpen(const std::function<void()> &open, const std::function<void(QDialog &)> &interact);

    QVariantMap entryAt(int row) { return _configurator->scheduleArray().at(row).toMap(); }
    // The summary the table shows in the "Infos" column of a row.
    QVariantMap summaryAt(int row) const;

    // An entry as the preferences hold one: the seven days on unless given.
    static QVariantMap entry(const QString &type, const QVariant &hour, const QVariant &minute,
                             const QVariantMap &extra = {});

private:
    std::unique_ptr<TLConfigurator> _configurator;
    QWidget _window;
    OSKNotificationCenter::Token _observer = 0;
    int _edited = 0;
};

template<typename T> T *ConfiguratorHarness::sheetChild(const char *name) const
{
    QDialog *s = sheet();
    return s ? s->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}
