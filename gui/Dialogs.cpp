#include "Dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QAbstractButton>
#include <QMessageBox>
#include <QUrl>

void DesktopDialogs::showError(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("SarvoGUI"), text, QMessageBox::Ok, parent);
    box.exec();
}

bool DesktopDialogs::ask(QWidget* parent, const QString& question, const std::function<void()>& whenYes)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("SarvoGUI"), question,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    if (whenYes) {
        QObject::connect(&box, &QMessageBox::buttonClicked, &box, [&box, &whenYes](QAbstractButton* button) {
            if (box.standardButton(button) == QMessageBox::Yes)
                whenYes();
        });
    }
    m_question = &box;
    return box.exec() == QMessageBox::Yes;
}

void DesktopDialogs::withdrawQuestion()
{
    if (m_question)
        m_question->done(QMessageBox::No);
}

std::optional<QString> DesktopDialogs::chooseFolder(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

void DesktopDialogs::showInfo(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    box.exec();
}

bool DesktopDialogs::openFile(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
