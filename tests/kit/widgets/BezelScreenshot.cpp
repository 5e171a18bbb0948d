// Draws a bezel window with a countdown and two buttons over a plain backdrop and saves it as a PNG:
// the picture of the toolkit in the documentation. Usage: BezelScreenshot <output.png>
#include "widgets/OSKBezelWindow.h"
#include "widgets/OSKButton.h"
#include "widgets/OSKProgressIndicator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The panel is returned without a parent, and setContentView takes it. Making "Maintenant" the
// default draws it as the darker main button.
QWidget *countdownPanel()
{
    auto *content = new QWidget;
    auto *countdown = new OSKProgressIndicator;
    countdown->setFixedSize(56, 56);
    countdown->setMaxValue(30);
    countdown->setFloatValue(20);
    auto *message = new QLabel(QStringLiteral("Mise en veille dans 20 secondes"));
    message->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 230); font-size: 14px;"));
    message->setWordWrap(true);

    auto *cancel = new OSKButton(QStringLiteral("Annuler"));
    auto *now = new OSKButton(QStringLiteral("Maintenant"));
    now->setDefault(true);
    // Both buttons get the same height so they line up in the row.
    for (OSKButton *button : {cancel, now})
        button->setFixedHeight(26);

    auto *top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(countdown);
    top->addWidget(message, 1);
    auto *buttons = new QHBoxLayout;
    // The stretch pushes both buttons to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(now);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(18, 18, 18, 16);
    layout->setSpacing(14);
    layout->addLayout(top);
    layout->addLayout(buttons);
    return content;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform must be set before QApplication is constructed, because it is chosen then.
    // Offscreen lets the program run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: BezelScreenshot <output.png>\n");
        // Exit code 2 means wrong usage, and 1 means the file could not be written.
        return 2;
    }
    OSKBezelWindow window(QRectF(100, 300, 340, 130));
    window.setContentView(countdownPanel());
    window.show();

    // A desktop-like backdrop shows the panel's translucency.
    QImage picture(420, 210, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    QLinearGradient backdrop(0, 0, 420, 210);
    backdrop.setColorAt(0, QColor(58, 110, 165));
    backdrop.setColorAt(1, QColor(190, 140, 90));
    painter.fillRect(picture.rect(), backdrop);
    // The grabbed 340 x 130 window is drawn at (40, 40) on the 420 x 210 picture. That leaves (420
    // − 340) / 2 = 40 on each side and (210 − 130) / 2 = 40 above and below, so the panel sits
    // centred.
    painter.drawPixmap(40, 40, window.grab());
    // Painting must be finished before the image is saved.
    painter.end();
    if (!picture.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "BezelScreenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
