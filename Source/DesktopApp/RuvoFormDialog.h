#pragma once

#include <QDialog>

#include <memory>

// A dialog laid out by its designer form, which it owns. The form
// class is complete only where the dialog's own source includes the
// generated header, so the dialog declares its destructor and defines it
// there, and only that source constructs this base.
template <typename Form> class RuvoFormDialog : public QDialog
{
protected:
    explicit RuvoFormDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Form>())
    {
        ui->setupUi(this);
    }

    std::unique_ptr<Form> ui;
};
