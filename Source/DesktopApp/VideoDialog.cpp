#include "VideoDialog.h"

#include "ui_VideoDialog.h"

VideoDialog::VideoDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::VideoDialog>())
{
    ui->setupUi(this);
    ui->okButton->setDefault(true);
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
}

VideoDialog::~VideoDialog() = default;
