#include "MemoryDialog.h"

#include "ui_MemoryDialog.h"

MemoryDialog::MemoryDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::MemoryDialog>())
{
    ui->setupUi(this);
    connect(ui->checkBox, &QCheckBox::toggled, ui->listWidget, &QWidget::setEnabled);
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
}

MemoryDialog::~MemoryDialog() = default;
