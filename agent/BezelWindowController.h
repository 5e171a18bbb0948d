#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class BezelWindow;

// Owns one panel, made from the interface file "BezelWindowController" on first use.
class BezelWindowController : public QObject
{
    Q_OBJECT

public:
    static inline const QString windowNibName = QStringLiteral("BezelWindowController");

    // The interface file is looked up in the agent's bundle unless a path is given.
    explicit BezelWindowController(QString interfacePath = {}, QObject *parent = nullptr);
    ~BezelWindowController() override;

    BezelWindow *window();
    bool isWindowLoaded() const { return _window != nullptr; }
    void showWindow();

private:
    QString _interfacePath;
    QPointer<BezelWindow> _window;
};
