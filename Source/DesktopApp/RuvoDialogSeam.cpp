/*
 * Routes blocking dialogs through one replaceable provider. The functions in RuvoDialogs look up
 * the current provider on each call, so a swap takes effect at the next dialog. Until another is
 * installed, that is the provider here, which opens the real Qt dialogs. RuvoScopedDialogProvider
 * swaps the shared pointer when constructed and puts the old one back when destroyed, so nested
 * scopes must end in the reverse order of their creation.
 */
#include "RuvoDialogSeam.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>

namespace
{
class QtDialogProvider final : public RuvoDialogProviderI
{
public:
    QColor GetColor(const QColor& initial, QWidget* parent, const QString& title) override
    {
        // Cancelling yields an invalid QColor, so a caller has to test isValid() before using the
        // result.
        return QColorDialog::getColor(initial, parent, title);
    }
    QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter) override
    {
        // Cancelling yields a null string, as it does in the two pickers below.
        return QFileDialog::getOpenFileName(parent, caption, folder, filter);
    }
    QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter) override
    {
        return QFileDialog::getSaveFileName(parent, caption, folder, filter);
    }
    QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& folder) override
    {
        return QFileDialog::getExistingDirectory(parent, caption, folder);
    }
    QMessageBox::StandardButton ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                            const QString& text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) override
    {
        QMessageBox box(icon, title, text, buttons, parent);
        // With NoButton, Qt chooses the default button itself.
        box.setDefaultButton(defaultButton);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }
    int Exec(QDialog& dialog) override { return dialog.exec(); }
};

QtDialogProvider qtProvider;
// Starts at a real object and is later set only from the address of a reference or a saved earlier
// value, which keeps it non-null. It has no lock, so install and read it on the GUI thread.
RuvoDialogProviderI* currentProvider = &qtProvider;
} // namespace

RuvoDialogProviderI& RuvoDialogs::Provider()
{
    return *currentProvider;
}

QColor RuvoDialogs::GetColor(const QColor& initial, QWidget* parent, const QString& title)
{
    return Provider().GetColor(initial, parent, title);
}

QString RuvoDialogs::GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                     const QString& filter)
{
    return Provider().GetOpenFileName(parent, caption, folder, filter);
}

QString RuvoDialogs::GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                     const QString& filter)
{
    return Provider().GetSaveFileName(parent, caption, folder, filter);
}

QString RuvoDialogs::GetExistingDirectory(QWidget* parent, const QString& caption, const QString& folder)
{
    return Provider().GetExistingDirectory(parent, caption, folder);
}

QMessageBox::StandardButton RuvoDialogs::ShowMessage(QWidget* parent, QMessageBox::Icon icon,
                                                     const QString& title, const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton)
{
    return Provider().ShowMessage(parent, icon, title, text, buttons, defaultButton);
}

int RuvoDialogs::Exec(QDialog& dialog)
{
    return Provider().Exec(dialog);
}

// The initialiser saves the old pointer before the body overwrites it. Only the address of the new
// provider is kept, so that provider must outlive this object.
RuvoScopedDialogProvider::RuvoScopedDialogProvider(RuvoDialogProviderI& provider) : previous(currentProvider)
{
    currentProvider = &provider;
}

RuvoScopedDialogProvider::~RuvoScopedDialogProvider()
{
    currentProvider = previous;
}
