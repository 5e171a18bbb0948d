#pragma once

#include <QColor>
#include <QPushButton>

// A pill-shaped button for dark panels: a 0.75-point border, a background and border that follow the
// mouse (normal, inside, pressed), and a white title. The main button, the one answering the Return
// key, is darker at rest so that it stands out.
//
//     auto *stop = new OSKButton(tr("Stop"), panel);
//     stop->setDefault(true);                     // the main button
//     connect(stop, &QPushButton::clicked, this, &MyAgent::cancel);
class OSKButton : public QPushButton
{
    Q_OBJECT

public:
    enum ButtonState { Normal = 0, MouseInside = 1, Pressed = 2 };
    static constexpr double borderWidth = 0.75;

    explicit OSKButton(const QString &text = QString(), QWidget *parent = nullptr);

    // Qt's size plus 20 points of width, room for the rounded ends.
    QSize sizeHint() const override;

    void setTextColor(const QColor &color);
    QColor textColor() const { return _textColor; }
    void setButtonState(int state);
    int buttonState() const { return _buttonState; }

    // The button's shortcut is exactly the Return key, or it is its dialog's default button.
    bool isMainButton() const;

    // The background and border of a state; invalid colours draw nothing.
    QColor backgroundColor(int state) const;
    static QColor borderColor(int state);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int _buttonState = Normal;
    QColor _textColor = QColor::fromRgbF(1, 1, 1, 0.9f);
};
