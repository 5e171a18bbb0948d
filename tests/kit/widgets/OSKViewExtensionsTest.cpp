#include "widgets/OSKViewExtensions.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QString translated(const QString &key)
{
    return QStringLiteral("[%1]").arg(key);
}

} // namespace

// The texts a person reads are translated, nested ones too; a title of a widget that is not a window is
// no text shown, and empty texts stay empty rather than becoming a key's translation.
TEST(OSKViewExtensions, LocalizeTextsTranslatesWhatShows)
{
    QWidget root;
    root.setWindowTitle(QStringLiteral("Reglages"));
    auto *box = new QGroupBox(QStringLiteral("Horaire"), &root);
    auto *label = new QLabel(QStringLiteral("Heure"), box);
    label->setToolTip(QStringLiteral("Aide"));
    auto *button = new QPushButton(QStringLiteral("OK"), box);
    auto *empty = new QLabel(&root);
    auto *inner = new QWidget(&root);
    inner->setWindowTitle(QStringLiteral("Sans fenetre"));
    auto *sheet = new QWidget(&root, Qt::Dialog);
    sheet->setWindowTitle(QStringLiteral("Feuille"));
    auto *sheetLabel = new QLabel(QStringLiteral("Dans la feuille"), sheet);

    QStringList asked;
    OSKViewExtensions::localizeTexts(&root, [&](const QString &key) {
        asked << key;
        return translated(key);
    });

    EXPECT_EQ(root.windowTitle(), QStringLiteral("[Reglages]"));
    EXPECT_EQ(box->title(), QStringLiteral("[Horaire]"));
    EXPECT_EQ(label->text(), QStringLiteral("[Heure]"));
    EXPECT_EQ(label->toolTip(), QStringLiteral("[Aide]"));
    EXPECT_EQ(button->text(), QStringLiteral("[OK]"));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("[Feuille]"));
    EXPECT_EQ(sheetLabel->text(), QStringLiteral("[Dans la feuille]"));
    EXPECT_TRUE(empty->text().isEmpty());
    EXPECT_FALSE(asked.contains(QString()));
    EXPECT_FALSE(asked.contains(QStringLiteral("Sans fenetre")));
    // Each text once: a translation is never looked up again as a key.
    EXPECT_EQ(asked.size(), 7);
}

TEST(OSKViewExtensions, LocalizeTextsWithoutARootDoesNothing)
{
    bool called = false;
    OSKViewExtensions::localizeTexts(nullptr, [&](const QString &key) {
        called = true;
        return key;
    });
    EXPECT_FALSE(called);
}
