/*
 * Lets the check box switch the list on and off, and makes OK accept the dialog.
 */
#include "MemoryDialog.h"

#include "ui_MemoryDialog.h"

MemoryDialog::MemoryDialog(QWidget* parent) : RuvoFormDialog(parent)
{
    connect(ui->checkBox, &QCheckBox::toggled, ui->listWidget, &QWidget::setEnabled);
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
}

MemoryDialog::~MemoryDialog() = default;
