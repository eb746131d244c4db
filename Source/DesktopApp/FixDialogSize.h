#pragma once

class QDialog;

// Pins a dialog to the size it has now, so that it cannot be resized while it runs.
void FixDialogSize(QDialog& dialog);
