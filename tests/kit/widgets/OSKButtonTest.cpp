#include "widgets/OSKButton.h"

#include "WidgetPixels.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// A spot of the pill's background: inside the rounded end's reach but clear of the centred title.
QColor background(OSKButton &button)
{
    const QImage image = paintedImage(button);
    return image.pixelColor(button.height() / 2 + 2, button.height() / 2);
}

} // namespace

TEST(OSKButton, TheMainButtonIsDarkerAtRest)
{
    OSKButton plain(QStringLiteral("Later"));
    OSKButton returnKey(QStringLiteral("Now"));
    OSKButton defaultButton(QStringLiteral("Now"));
    returnKey.setShortcut(QKeySequence(Qt::Key_Return));
    defaultButton.setDefault(true);
    for (OSKButton *button : {&plain, &returnKey, &defaultButton})
        button->resize(120, 28);

    EXPECT_FALSE(plain.isMainButton());
    EXPECT_TRUE(returnKey.isMainButton());
    EXPECT_TRUE(defaultButton.isMainButton());
    // Return with a modifier is not the Return key alone.
    OSKButton shifted;
    shifted.setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return));
    EXPECT_FALSE(shifted.isMainButton());

    EXPECT_TRUE(near(background(plain), QColor(0, 0, 0, 102))) << background(plain).alpha();
    EXPECT_TRUE(near(background(returnKey), QColor(0, 0, 0, 153))) << background(returnKey).alpha();
    EXPECT_TRUE(near(background(defaultButton), QColor(0, 0, 0, 153)));
    // A pill: the corners stay clear, the middle of the top edge carries the white border.
    const QImage image = paintedImage(plain);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(119, 27).alpha(), 0);
    EXPECT_GT(image.pixelColor(60, 0).red(), 100);
}

TEST(OSKButton, FollowsTheMouseThroughItsStates)
{
    OSKButton button(QStringLiteral("Cancel"));
    button.resize(120, 28);
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    const QPointF inside(60, 14);

    QEnterEvent enter(inside, inside, button.mapToGlobal(inside));
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.buttonState(), OSKButton::MouseInside);
    EXPECT_TRUE(near(background(button), QColor(255, 255, 255, 128)));

    QMouseEvent press(QEvent::MouseButtonPress, inside, button.mapToGlobal(inside), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &press);
    EXPECT_EQ(button.buttonState(), OSKButton::Pressed);
    EXPECT_TRUE(near(background(button), QColor(0, 0, 0, 255)));
    // Pressed, the border is clear: the top edge's middle is the black background, not white.
    EXPECT_LT(paintedImage(button).pixelColor(60, 1).red(), 40);

    QMouseEvent release(QEvent::MouseButtonRelease, inside, button.mapToGlobal(inside), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &release);
    EXPECT_EQ(button.buttonState(), OSKButton::Normal);
    EXPECT_EQ(clicks, 1);

    QEvent leave(QEvent::Leave);
    button.setButtonState(OSKButton::MouseInside);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.buttonState(), OSKButton::Normal);

    // An unknown state draws no background, only the white border.
    button.setButtonState(9);
    EXPECT_EQ(background(button).alpha(), 0);
}

TEST(OSKButton, IsWiderThanQtsButtonAndTitledInTranslucentWhite)
{
    OSKButton button(QStringLiteral("Wide"));
    QPushButton reference(QStringLiteral("Wide"));
    EXPECT_EQ(button.sizeHint(), reference.sizeHint() + QSize(20, 0));
    EXPECT_EQ(button.textColor(), QColor::fromRgbF(1, 1, 1, 0.9f));
}
