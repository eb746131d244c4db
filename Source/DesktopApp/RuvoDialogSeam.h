#pragma once

#include <QColor>
#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

// Every dialog that blocks (file and colour pickers, message boxes, a dialog's
// exec) goes through this seam, so that a test can answer it instead of a
// person. The default provider opens the real Qt dialogs.
class RuvoDialogProviderI
{
public:
    virtual ~RuvoDialogProviderI() = default;
    virtual QColor GetColor(const QColor& initial, QWidget* parent, const QString& title) = 0;
    virtual QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter) = 0;
    virtual QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter) = 0;
    virtual QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& folder) = 0;
    virtual QMessageBox::StandardButton ShowMessage(QWidget* parent, QMessageBox::Icon icon,
                                                    const QString& title, const QString& text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton) = 0;
    // Runs a modal dialog; returns its result code (QDialog::Accepted or Rejected).
    virtual int Exec(QDialog& dialog) = 0;
};

namespace RuvoDialogs
{
// The provider in use; never null.
RuvoDialogProviderI& Provider();

QColor GetColor(const QColor& initial, QWidget* parent, const QString& title);
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder = QString(),
                        const QString& filter = QString());
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder = QString(),
                        const QString& filter = QString());
QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& folder = QString());
QMessageBox::StandardButton ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
int Exec(QDialog& dialog);
} // namespace RuvoDialogs

// Installs a provider for its own lifetime and restores the one before.
class RuvoScopedDialogProvider
{
public:
    explicit RuvoScopedDialogProvider(RuvoDialogProviderI& provider);
    ~RuvoScopedDialogProvider();
    RuvoScopedDialogProvider(const RuvoScopedDialogProvider&) = delete;
    RuvoScopedDialogProvider& operator=(const RuvoScopedDialogProvider&) = delete;

private:
    RuvoDialogProviderI* previous;
};
