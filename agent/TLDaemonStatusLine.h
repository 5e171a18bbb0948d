#pragma once

#include <QColor>
#include <QObject>
#include <QString>

class OSKBundle;
class QAction;
class QMenu;
class QTimer;

// The first line of the agent's menu, telling whether the daemon answers. Trays that export the menu
// over D-Bus carry only text, icon and state, so it is a disabled entry whose text and icon change: a
// spinning icon while the check runs, then the "Available" or "Unavailable" image.
class TLDaemonStatusLine : public QObject
{
    Q_OBJECT

public:
    // Keys of the agent's string table.
    static inline const QString checkingKey = QStringLiteral("Vérif du démon");
    static inline const QString daemonUpKey = QStringLiteral("Demon actif");
    static inline const QString daemonDownKey = QStringLiteral("Demon non lance");

    // Appends the line to `menu`, showing the check without spinning; texts and images from `bundle`.
    TLDaemonStatusLine(const OSKBundle *bundle, QMenu *menu);

    // "Vérif du démon", no image, spinning or not.
    void showChecking(bool spinning);
    // "Demon actif" with "Available", or "Demon non lance" with "Unavailable".
    void showAnswer(bool answered);
    // The colour of the menu's status text, which the spinning icon takes too.
    void setColour(const QColor &colour);

private:
    void show(const QString &textKey, const QString &imageName, bool spinning);

    const OSKBundle *_bundle;
    QAction *_action;
    QTimer *_spinner;
    int _spinnerFrame = 0;
    QColor _colour = Qt::gray;
};
