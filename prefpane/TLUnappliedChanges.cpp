/*
 * Compares the shown values and the file's digest with those recorded at read time, and asks the
 * two modal questions that follow from them. Both questions go through one helper that builds a
 * warning box with named buttons and returns the role of the clicked one. Each public method maps
 * that role to its own answer, and any role other than accept or destructive means cancel.
 */
#include "TLUnappliedChanges.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

namespace {

// One button of a question: its text's key, its role, and its name.
struct Choice
{
    // Looked up through the caller's localizer before it becomes the button text.
    QString key;
    QMessageBox::ButtonRole role;
    QString name;
};

// A window-modal question whose buttons carry names, so that a person's keys and a test's clicks both
// reach them; the first button is the default, Escape gives the rejecting one. The clicked button's role.
QMessageBox::ButtonRole ask(QWidget *window, const QString &name, const QString &titleKey,
                            const QString &textKey, const QList<Choice> &choices,
                            const TLUnappliedChanges::Localizer &localized)
{
    QMessageBox box(QMessageBox::Warning, localized(titleKey), localized(textKey), QMessageBox::NoButton,
                    window);
    box.setObjectName(name);
    for (const Choice &choice : choices) {
        QPushButton *button = box.addButton(localized(choice.key), choice.role);
        button->setObjectName(choice.name);
        // The box starts with no default, so the first added button becomes it and later ones find
        // it already set.
        if (!box.defaultButton())
            box.setDefaultButton(button);
    }
    box.setWindowModality(Qt::WindowModal);
    box.exec();
    // A box closed with no button clicked counts as the rejecting role, which both callers map to
    // Cancel.
    return box.clickedButton() ? box.buttonRole(box.clickedButton()) : QMessageBox::RejectRole;
}

} // namespace

QByteArray TLUnappliedChanges::fileRevision(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty revision. An existing empty file still gives a
    // full digest, so the two cases are told apart.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

void TLUnappliedChanges::setRead(const QVariantMap &shown, const QByteArray &revision)
{
    _shownAfterRead = shown;
    // Both are replaced together. Before the first call both are empty, so any non-empty shown map
    // differs and any readable file counts as changed.
    _revision = revision;
}

TLUnappliedChanges::CloseAnswer TLUnappliedChanges::askBeforeClosing(QWidget *window,
                                                                     const Localizer &localized)
{
    // Apply is added first, so it is the default that Return chooses.
    switch (ask(window, QStringLiteral("unappliedChangesAlert"),
                QStringLiteral("Modifications non appliquees"), QStringLiteral("Appliquer avant de fermer ?"),
                {{QStringLiteral("Appliquer"), QMessageBox::AcceptRole, QStringLiteral("unappliedApply")},
                 {QStringLiteral("Ne pas appliquer"), QMessageBox::DestructiveRole,
                  QStringLiteral("unappliedDiscard")},
                 {QStringLiteral("Annuler"), QMessageBox::RejectRole, QStringLiteral("unappliedCancel")}},
                localized)) {
    case QMessageBox::AcceptRole:
        return CloseAnswer::Apply;
    case QMessageBox::DestructiveRole:
        return CloseAnswer::Discard;
    default:
        return CloseAnswer::Cancel;
    }
}

TLUnappliedChanges::OutsideChangeAnswer TLUnappliedChanges::askAboutOutsideChange(QWidget *window,
                                                                                  const Localizer &localized)
{
    // Reload is added first and is the default; Overwrite carries the destructive role.
    switch (
        ask(window, QStringLiteral("outsideChangeAlert"), QStringLiteral("Reglages modifies ailleurs"),
            QStringLiteral("Recharger ou remplacer ?"),
            {{QStringLiteral("Recharger"), QMessageBox::AcceptRole, QStringLiteral("outsideReload")},
             {QStringLiteral("Remplacer"), QMessageBox::DestructiveRole, QStringLiteral("outsideOverwrite")},
             {QStringLiteral("Annuler"), QMessageBox::RejectRole, QStringLiteral("outsideCancel")}},
            localized)) {
    case QMessageBox::AcceptRole:
        return OutsideChangeAnswer::Reload;
    case QMessageBox::DestructiveRole:
        return OutsideChangeAnswer::Overwrite;
    default:
        return OutsideChangeAnswer::Cancel;
    }
}
