// What the window asks of the desktop: modal messages, the folder dialog and
// opening a file with its associated program. Tests replace it with a fake.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A modal error message box titled "SarvoGUI" with one OK button.
    virtual void showError(QWidget* parent, const QString& text) = 0;

    // A modal information box titled `title`, its text selectable.
    virtual void showInfo(QWidget* parent, const QString& title, const QString& text) = 0;

    // A modal question box titled "SarvoGUI" with Yes and No, No as the
    // default; true for Yes.
    bool ask(QWidget* parent, const QString& question) { return ask(parent, question, {}); }
    // The same; `whenYes` runs as Yes is pressed, before the box has gone
    // (under wine, without a window manager, the box takes seconds to go).
    virtual bool ask(QWidget* parent, const QString& question, const std::function<void()>& whenYes) = 0;
    // Closes an open question as No: what it asked about is over.
    virtual void withdrawQuestion() = 0;

    // Shows the folder dialog (or the disc image dialog) modally, as it is
    // set up; the chosen folder or file with native separators, or nothing
    // when the user cancelled.
    virtual std::optional<QString> chooseFolder(QFileDialog& dialog) = 0;

    // Asks the desktop to open `path` with the program associated with its
    // type; false when the request was refused.
    virtual bool openFile(const QString& path) = 0;
};

class DesktopDialogs : public Dialogs {
public:
    void showError(QWidget* parent, const QString& text) override;
    void showInfo(QWidget* parent, const QString& title, const QString& text) override;
    using Dialogs::ask;
    bool ask(QWidget* parent, const QString& question, const std::function<void()>& whenYes) override;
    void withdrawQuestion() override;
    std::optional<QString> chooseFolder(QFileDialog& dialog) override;
    bool openFile(const QString& path) override;

private:
    QPointer<QMessageBox> m_question;
};
