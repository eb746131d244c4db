/*
 * Makes okButton the default button and lets a click accept the dialog.
 */
#include "VideoDialog.h"

#include "ui_VideoDialog.h"

VideoDialog::VideoDialog(QWidget* parent) : RuvoFormDialog(parent)
{
    ui->okButton->setDefault(true);
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
}

VideoDialog::~VideoDialog() = default;
