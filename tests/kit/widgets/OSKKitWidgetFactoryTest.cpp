/*
 * Writes an interface file that names the Kit's own widget classes, loads it with the shared
 * OSKUiInterfaceLoader, and checks that each element comes back as the named class, nested under
 * the bezel window, with its properties applied. The customwidgets block declares each Kit class
 * with a Qt base so the file reads as an ordinary interface file. The loader must still build the
 * Kit class itself, which the qobject_cast and the typed findChild checks prove.
 */
#include "widgets/OSKBezelView.h"
#include "widgets/OSKBezelWindow.h"
#include "widgets/OSKButton.h"
#include "widgets/OSKProgressIndicator.h"
#include "widgets/OSKTableView.h"
#include "widgets/OSKUiInterfaceLoader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A bezel window as a plug-in's interface file holds it: a panel with a countdown, a table and a button.
const char *bezelInterface = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Warning</class>
 <widget class="OSKBezelWindow" name="warning">
  <property name="geometry"><rect><x>0</x><y>0</y><width>300</width><height>140</height></rect></property>
  <widget class="OSKBezelView" name="panel">
   <property name="geometry"><rect><x>0</x><y>0</y><width>300</width><height>140</height></rect></property>
   <widget class="OSKProgressIndicator" name="countdown">
    <property name="geometry"><rect><x>10</x><y>10</y><width>40</width><height>40</height></rect></property>
   </widget>
   <widget class="OSKTableView" name="entries">
    <property name="geometry"><rect><x>60</x><y>10</y><width>200</width><height>80</height></rect></property>
   </widget>
   <widget class="OSKButton" name="stop">
    <property name="geometry"><rect><x>200</x><y>100</y><width>80</width><height>24</height></rect></property>
    <property name="text"><string>Stop</string></property>
   </widget>
  </widget>
 </widget>
 <customwidgets>
  <customwidget><class>OSKBezelWindow</class><extends>QWidget</extends></customwidget>
  <customwidget><class>OSKBezelView</class><extends>QWidget</extends></customwidget>
  <customwidget><class>OSKProgressIndicator</class><extends>QWidget</extends></customwidget>
  <customwidget><class>OSKTableView</class><extends>QTableView</extends></customwidget>
  <customwidget><class>OSKButton</class><extends>QPushButton</extends></customwidget>
 </customwidgets>
</ui>
)";

} // namespace

TEST(OSKKitWidgetFactory, InterfaceFilesMakeTheKitsWidgets)
{
    // The temporary folder and the file in it are removed when dir leaves scope at the end of the
    // test.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Warning.ui"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bezelInterface);
    file.close();

    // A failed load yields nullptr through value_or, which the next assertion catches. On success
    // the pointer owns the whole tree, since no parent was given, and deletes it when the test
    // ends.
    std::unique_ptr<QObject> root(
        OSKUiInterfaceLoader::sharedInstance().load(path, nullptr, nullptr).value_or(nullptr));
    auto *window = qobject_cast<OSKBezelWindow *>(root.get());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    // Made from a file: no shadow.
    EXPECT_TRUE(window->windowFlags() & Qt::NoDropShadowWindowHint);
    // findChild searches recursively, so the panel's children are found from the window as well as
    // the panel itself.
    EXPECT_NE(window->findChild<OSKBezelView *>(QStringLiteral("panel")), nullptr);
    EXPECT_NE(window->findChild<OSKProgressIndicator *>(QStringLiteral("countdown")), nullptr);
    EXPECT_NE(window->findChild<OSKTableView *>(QStringLiteral("entries")), nullptr);
    auto *stop = window->findChild<OSKButton *>(QStringLiteral("stop"));
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), QStringLiteral("Stop"));
}
