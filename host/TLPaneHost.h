#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class OSKBundle;
class TLPrefPaneControllerProtocol;

// The settings application's window: it opens the pane bundle, makes its principal class through the
// class registry, loads the pane's interface file, shows its main view and drives its selection.
class TLPaneHost : public QObject
{
    Q_OBJECT

public:
    // The window's last frame as Qt saves it (not the agent's "NSWindow Frame" text), kept between runs.
    static inline const QString windowFrameKey = QStringLiteral("Window Geometry");

    explicit TLPaneHost(QObject *parent = nullptr);
    ~TLPaneHost() override;

    // The pane inside the running application bundle's resources.
    static QString defaultPanePath();

    // Everything up to the interface's outlets; false, with the reason logged, when the pane cannot be used.
    bool loadPane(const QString &panePath);
    // Shows the window where the last run left it, and selects the pane.
    void show();
    // Brings the window forward, as a second launch asks.
    void raise();
    // Whether the pane lets its window close; it asks the user about changes not yet applied.
    bool mayClose();
    // Keeps the window's frame and leaves the pane once, before the window or the process goes away.
    void unselect();

    QWidget *window() const { return _window; }
    QObject *paneObject() const { return _paneObject; }
    TLPrefPaneControllerProtocol *pane() const { return _pane; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitOnScreen();
    void restoreWindowFrame();
    void saveWindowFrame();

    OSKBundle *_bundle = nullptr;
    QPointer<QObject> _paneObject;
    TLPrefPaneControllerProtocol *_pane = nullptr;
    QPointer<QWidget> _window;
    QPointer<QWidget> _interfaceRoot;
    bool _selected = false;
};
