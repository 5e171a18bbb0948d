#pragma once

#include "BezelWindowType.h"

#include "widgets/OSKWindow.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <optional>

class BezelView;
class BezelWindowController;

// A borderless, translucent panel that floats above other windows, fades in and out (the Kit's window
// does both), and shows a message, an optional red alert line and one or two buttons running the
// caller's completions.
class BezelWindow : public OSKWindow
{
    Q_OBJECT
    Q_PROPERTY(QLabel *imageView MEMBER _imageView)
    Q_PROPERTY(QLabel *mainLabel MEMBER _mainLabel)
    Q_PROPERTY(QLabel *redLabel MEMBER _redLabel)
    Q_PROPERTY(QPushButton *leftButton MEMBER _leftButton)
    Q_PROPERTY(QPushButton *rightButton MEMBER _rightButton)

public:
    using Completion = std::function<void()>;
    static constexpr double margin = 30.0;
    static constexpr double updateOffset = 130.0;
    static inline const QString frameKeyPrefix = QStringLiteral("NSWindow Frame ");

    explicit BezelWindow(QWidget *parent = nullptr);

    BezelWindowType bezelType() const { return _bezelType; }
    // The autosave name follows the type, so that each kind keeps its own frame.
    void setBezelType(BezelWindowType type);
    QString frameAutosaveName() const { return _frameAutosaveName; }
    void setFrameAutosaveName(const QString &name);

    BezelView *view() const { return _view; }
    QLabel *imageView() const { return _imageView; }
    QLabel *mainLabel() const { return _mainLabel; }
    QLabel *redLabel() const { return _redLabel; }
    QPushButton *leftButton() const { return _leftButton; }
    QPushButton *rightButton() const { return _rightButton; }
    void setWindowController(BezelWindowController *controller);

    // Styling once the interface file's objects are connected.
    void awakeFromNib();

    // Fills the panel and, when it has a controller, shows it.
    void showWithMainMessage(const QString &mainMessage, const std::optional<QString> &alertMessage,
                             const std::optional<QString> &leftButtonTitle, const QString &rightButtonTitle,
                             Completion leftCompletion, Completion rightCompletion);

    // Places the panel (the saved frame while it lies on the screen, else by type) and fades it in.
    void makeKeyAndOrderFront();
    // Fades out, then closes: the panel goes fadeDurationMs after the call.
    void closeBezel();

    // Keeps the current frame in the agent's defaults under the autosave name.
    void saveFrame();

public Q_SLOTS:
    void leftButtonAction();
    void rightButtonAction();
    // Button actions, connected by name when the interface file is loaded.
    void on_leftButton_clicked() { leftButtonAction(); }
    void on_rightButton_clicked() { rightButtonAction(); }

private:
    // Where the panel goes when nothing saved applies, in Qt's coordinates of the main screen.
    static QRect placedFrame(BezelWindowType type, const QSize &size);
    std::optional<QRect> savedFrame() const;
    void fitButtonsToTitles();

    BezelWindowType _bezelType = BezelWindowType::simple;
    BezelView *_view = nullptr;
    QLabel *_imageView = nullptr;
    QLabel *_mainLabel = nullptr;
    QLabel *_redLabel = nullptr;
    QPushButton *_leftButton = nullptr;
    QPushButton *_rightButton = nullptr;
    // The buttons' frames as the interface file draws them, taken before a title first widens them.
    QRect _leftButtonDesign;
    QRect _rightButtonDesign;
    Completion _leftButtonCompletion;
    Completion _rightButtonCompletion;
    QString _frameAutosaveName;
    QPointer<BezelWindowController> _controller;
};
