#include "TLPaneUpdateCheck.h"

#include <QLabel>
#include <QMessageBox>
#include <gtest/gtest.h>

// The version string is the update server's text: markup in it is shown as it was sent.
TEST(TLPaneUpdateCheck, TheDownloadOfferShowsTheServersVersionAsText)
{
    const QString version =
        QStringLiteral("3.2 <b>now</b><img src=\"file:///etc/passwd\"><a href=\"x\">y</a>");
    QMessageBox box;
    TLPaneUpdateCheck::fillDownloadOffer(box, version, [](const QString &key) { return key; });

    const QList<QLabel *> labels = box.findChildren<QLabel *>();
    const auto shown = std::find_if(labels.begin(), labels.end(),
                                    [&](const QLabel *label) { return label->text().contains(version); });
    ASSERT_NE(shown, labels.end()) << "the version is not shown";
    EXPECT_EQ((*shown)->text(), QStringLiteral("Telecharger la version %1 ?").arg(version));
    for (const QLabel *label : labels)
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << qPrintable(label->objectName());
}
