#include "About.h"

#include "ui_About.h"

About::About(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::About>())
{
    ui->setupUi(this);
    connect(ui->outButton, &QPushButton::clicked, this, &QDialog::close);
}

About::~About() = default;
