#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

class QPropertyAnimation;

// A borderless, transparent, floating window for plug-ins' own panels: it shows on every virtual desktop,
// fades in when brought to the front and fades out before it closes. Frames are in the window system's
// coordinates (bottom-left origin, see OSKScreenCoordinates). Whatever style is asked, the window has no
// frame: a plug-in draws its own chrome on the transparent background.
//
//     auto *window = new OSKWindow(QRectF(100, 100, 300, 120));
//     window->setContentView(myView);
//     window->makeKeyAndOrderFront();             // fades in over 0.2 s
//     window->resizeTo(QSizeF(400, 160), OSKWindow::ResizeFromCenter);
//     window->performClose();                     // fades out, then closes
class OSKWindow : public QWidget
{
    Q_OBJECT

public:
    // The styles a caller may ask for; the window keeps none of them.
    enum StyleMask : unsigned {
        Borderless = 0,
        Titled = 1u << 0,
        Closable = 1u << 1,
        Miniaturizable = 1u << 2,
        Resizable = 1u << 3,
    };
    // Which point of the frame stays in place in resizeTo().
    enum ResizeStyle {
        ResizeFromCenter = 0,
        ResizeKeepingTopRight = 1,
        ResizeKeepingOrigin = 2,
    };
    static constexpr int fadeDurationMs = 200;

    // Creates the window at the content rectangle, always borderless; the style mask is ignored.
    explicit OSKWindow(const QRectF &contentRect = QRectF(), unsigned styleMask = Borderless,
                       QWidget *parent = nullptr);

    // Always Borderless.
    unsigned styleMask() const { return Borderless; }

    // What a window made by an interface file adds to the constructor's set-up: no shadow.
    void awakeFromNib();

    // Shows the window, raises and activates it, and fades it in.
    void makeKeyAndOrderFront();
    // Fades the window out and closes it once transparent.
    void performClose();

    // The frame in bottom-left coordinates, and setting it (animated over animationResizeTime()).
    QRectF frame() const;
    void setFrame(const QRectF &frame, bool animate = false);

    // Half the desktop's usual resize time for moving from the current frame to the new one.
    double animationResizeTime(const QRectF &newFrame) const;
    // The desktop's usual resize time: 0.2 s for every 150 points that the farthest-moving edge travels.
    static double platformResizeTime(const QRectF &from, const QRectF &to);

    // Resizes with an animation, keeping the centre, the top-right corner or the origin in place; any
    // other style leaves the frame as it is.
    void resizeTo(const QSizeF &size, int style);

    // The view that fills the window; the window takes it over, and drops an earlier one.
    virtual void setContentView(QWidget *view);
    QWidget *contentView() const { return _contentView; }

Q_SIGNALS:
    void fadeInFinished();
    void fadeOutFinished();
    void resizeFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fadeTo(double opacity, void (OSKWindow::*finished)());
    void finishFadeIn();
    void finishFadeOut();
    void showOnEveryDesktop();

    QPointer<QWidget> _contentView;
    QPointer<QPropertyAnimation> _fade;
    QPointer<QPropertyAnimation> _resize;
};
