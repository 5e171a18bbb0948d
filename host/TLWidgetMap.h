#pragma once

#include <QObject>
#include <QString>

// For whoever drives the application from outside as a person would (the whole-system tests, the
// screenshot script): on SIGUSR1 it writes where each named, visible widget of the open windows is on
// the screen and what it shows, so that clicks can be aimed at controls and their state read back.
// It exists only when TARNOLY_WIDGET_MAP names the file to write.
class TLWidgetMap : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *environmentVariable = "TARNOLY_WIDGET_MAP";

    // Installs the map when the environment asks for it; nothing otherwise.
    static void installIfRequested(QObject *parent);

    explicit TLWidgetMap(const QString &path, QObject *parent = nullptr);
    // One line per widget: name|x|y|width|height|enabled|checked|focused|text, with window titles as
    // "window" (focused: the active window); the text of a list or table is its number of rows.
    bool write() const;

private:
    QString _path;
};
