/*
 * Ties the form's outButton to closing the dialog; the base supplies ui.
 */
#include "About.h"

#include "ui_About.h"

About::About(QWidget* parent) : RuvoFormDialog(parent)
{
    connect(ui->outButton, &QPushButton::clicked, this, &QDialog::close);
}

About::~About() = default;
