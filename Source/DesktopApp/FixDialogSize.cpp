/*
 * Sets the minimum and maximum size alike, so size the dialog first.
 */
#include "FixDialogSize.h"

#include <QDialog>

void FixDialogSize(QDialog& dialog)
{
    dialog.setFixedSize(dialog.size());
}
