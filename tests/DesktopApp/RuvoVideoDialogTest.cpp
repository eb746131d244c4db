#include "RuvoScriptedDialogs.h"
#include "VideoDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace
{
QString Text(QWidget& dialog, const char* name)
{
    if (auto* edit = dialog.findChild<QLineEdit*>(name))
        return edit->text();
    if (auto* combo = dialog.findChild<QComboBox*>(name))
        return combo->currentText();
    return dialog.findChild<QLabel*>(name)->text();
}

const char* const shownFields[] = {"lineEdit",   "lineEdit_2", "comboBox", "lineEdit_3",
                                   "lineEdit_4", "label_11",   "label_12"};
} // namespace

class RuvoVideoDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void ShowsTheForm()
    {
        VideoDialog dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QString("Video Options"));
        QCOMPARE(dialog.size(), QSize(345, 254));
        QCOMPARE(Text(dialog, "lineEdit"), QString("1280"));
        QCOMPARE(Text(dialog, "lineEdit_2"), QString("720"));
        QCOMPARE(Text(dialog, "lineEdit_3"), QString("30"));
        QCOMPARE(Text(dialog, "lineEdit_4"), QString("1.0"));
        QCOMPARE(Text(dialog, "label_12"), QString("Estimated video size is 500.00 MB."));
        auto* encodings = dialog.findChild<QComboBox*>("comboBox");
        QStringList items;
        for (int i = 0; i < encodings->count(); ++i)
            items << encodings->itemText(i);
        QCOMPARE(items, (QStringList{"HEVC (H.265)", "H.264", "MP4", "AVI", "Etc..."}));
        QCOMPARE(encodings->currentIndex(), 0);
        auto* camera = dialog.findChild<QCheckBox*>("checkBox");
        QVERIFY(camera->isChecked() && !camera->isEnabled());
        QVERIFY(!dialog.findChild<QLabel*>("label_13")->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(dialog.findChild<QPushButton*>("okButton")->isDefault());
    }

    void EditsChangeNothingElseAndAreLostOnClose()
    {
        RuvoScriptedDialogs dialogs;
        RuvoScopedDialogProvider scope(dialogs);
        QStringList firstOpening;
        {
            VideoDialog dialog(nullptr);
            for (const char* field : shownFields)
                firstOpening << Text(dialog, field);
            dialog.show();
            dialog.findChild<QLineEdit*>("lineEdit")->setText("3840");
            dialog.findChild<QLineEdit*>("lineEdit_3")->setText("60");
            dialog.findChild<QLineEdit*>("lineEdit_4")->setText("10");
            QTest::mouseClick(dialog.findChild<QToolButton*>("toolButton"), Qt::LeftButton);
            QVERIFY(dialog.isVisible());
            QVERIFY(dialogs.captions.isEmpty());
            QCOMPARE(Text(dialog, "label_12"), QString("Estimated video size is 500.00 MB."));
            QCOMPARE(Text(dialog, "label_11"), QString("C:/SomeFolder/SomeFolder/FileName.mkv"));
            QTest::mouseClick(dialog.findChild<QPushButton*>("okButton"), Qt::LeftButton);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        VideoDialog again(nullptr);
        QStringList secondOpening;
        for (const char* field : shownFields)
            secondOpening << Text(again, field);
        QCOMPARE(secondOpening, firstOpening);
    }

    void EscapeEndsIt()
    {
        VideoDialog dialog(nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(RuvoVideoDialogTest)
#include "RuvoVideoDialogTest.moc"
